// Definition walks: several choices of the type definition's fields in one opening of a module's definition end as
// the state they reach chosen directly on a module of the same start, byte for byte of the project file, and a
// walk that ends where it began tells the host "not dirty" and changes no byte. A configuration that offers no
// safety format forces the safety field to "None"; a configuration chosen back that offers the format again gives
// back the one the user chose there (or the one the field opened with), so that choosing back takes back. Three
// rules the walk follows on purpose are part of the judgement, and nothing else: the card-only format chosen
// straight after the links-and-card format takes the card that format holds (the direct choice is made through it
// too); the links-and-card format reached in an opening that began in the card-only format, by whatever way, gives
// its card the card-only card's revision, keying and port (the direct choice gives its card the same in the card's
// dialog); and a UId the walk burned shifts the UIds given after it (a UId is given out once). Generated
// over each family's choices (walks that failed once first, then `KPL_DEFINITION_WALKS=N` drawn walks per family,
// 4 by default, each from the next start in turn; the families drawn only when asked keep CI's share small).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "drivehost_fixture.h"

namespace {

// One choice in the type definition grid: its row (1 the configuration, 2 the safety format) and its text.
struct Step {
  int row;
  std::string text;
};

// What the grid shows: the configuration and, where the type has the field, the safety format ("" where not).
struct FieldState {
  std::string configuration, safety;
  bool operator==(const FieldState& other) const {
    return configuration == other.configuration && safety == other.safety;
  }
};

// A walk that failed once: the start it was made from, and its choices.
struct FailedWalk {
  std::vector<Step> start, choices;
};

struct WalkFamily {
  const char* name;
  // The `add` options after the project file, naming the module W (a parent it needs added first, before a '|').
  const char* add;
  const char* directAdd;  // the direct module's, where it starts elsewhere than the walk's (nullptr: the same)
  const char* prepare;    // a definition script run on the walk's module once after it is added ("": none)
  int dialog;             // the definition dialog's template
  std::vector<std::string> configurations;  // the choices of the type definition's first field
  std::vector<std::string> safeties;        // the safety field's choices with the first configuration (none: no field)
  FieldState opened;                        // what the walk's module shows when added
  FieldState directOpened;                  // what the direct module shows when added
  std::vector<std::vector<Step>> starts;    // the openings that make a walk's start on both modules, in turn
  std::vector<FailedWalk> firstWalks;       // the walks made before the drawn ones
  bool drawnByDefault;                      // drawn walks without KPL_DEFINITION_WALKS too
};

constexpr char kLinksAndCard[] = "Integrated safety";
constexpr char kCardOnly[] = "Safety card only";
// The card's dialog choices that give a card added directly the card-only card a module's first untouched OK
// stores: revision x.2, keying 0, port 4.
constexpr char kCardOnlyCardChoices[] = "select 273 \"2\"; select 316 \"index:0\"; select 271 \"4\"; ";

// The grid's fields as the catalogue offers them: every configuration; the safety formats with the first
// configuration only, "None" with every other. The card-only format chosen straight after the links-and-card one,
// in an opening that did not begin in the card-only format, takes the card the links-and-card format holds (the
// one it added, or the module's own) for its settings, as it takes any card it finds, and keeps them for the rest
// of the opening.
class FieldModel {
 public:
  FieldModel(const WalkFamily& family, const FieldState& state) : family_(family), state_(state), kept_(state) {}
  const FieldState& state() const { return state_; }
  bool HasSafety() const { return !family_.safeties.empty(); }
  // An opening begins in the current state: the card-only format keeps its own settings in an opening that began
  // in it.
  void BeginOpening() {
    openedCardOnly_ = state_.safety == kCardOnly;
    cardFromLinks_ = false;
  }
  // The card-only settings of this opening are those of a card the links-and-card format held.
  bool CardFromLinks() const { return cardFromLinks_; }
  // The links-and-card format's card in an opening that began in the card-only format is the card-only card.
  bool CardOnlyCardCarried() const { return openedCardOnly_ && state_.safety == kLinksAndCard; }
  bool Offers(const std::string& configuration, const std::string& safety) const {
    if (configuration != family_.configurations.front()) return safety == family_.safeties.front();
    for (const std::string& offered : family_.safeties)
      if (offered == safety) return true;
    return false;
  }
  void Take(const Step& step) {
    // The settings taken from that card stay the format's for the rest of the opening: chosen back after another
    // format, the card-only format gives them back.
    if (step.row == 2 && step.text == kCardOnly && state_.safety == kLinksAndCard && !openedCardOnly_)
      cardFromLinks_ = true;
    TakeFields(step);
  }
  // The choices one opening makes to reach `target` from this state; with `cardFromLinks` the card-only format is
  // reached through the links-and-card one, whose card it takes.
  std::vector<Step> Reach(const FieldState& target, bool cardFromLinks = false) const {
    FieldModel model = *this;
    std::vector<Step> steps;
    if (target.configuration != state_.configuration) steps.push_back({1, target.configuration});
    if (!steps.empty()) model.Take(steps.back());
    if (HasSafety() && model.state_.safety != target.safety) {
      if (cardFromLinks && target.safety == kCardOnly && model.state_.safety != kLinksAndCard)
        steps.push_back({2, kLinksAndCard});
      steps.push_back({2, target.safety});
    }
    return steps;
  }

 private:
  void TakeFields(const Step& step) {
    if (step.row == 2) {
      state_.safety = kept_.safety = step.text;
      return;
    }
    state_.configuration = kept_.configuration = step.text;
    if (!HasSafety()) return;
    if (Offers(step.text, kept_.safety))
      state_.safety = kept_.safety;
    else if (!Offers(step.text, state_.safety))
      state_.safety = family_.safeties.front();
  }

  const WalkFamily& family_;
  FieldState state_, kept_;
  bool openedCardOnly_ = false, cardFromLinks_ = false;
};

// A UId is given out once: a walk that made a child module and dropped it again in its opening burned its UId, and
// the UIds given after it (and NextUId) stand higher by the count burned than where the same choice made directly
// gave none out. The walk's file with that shift taken back, when a shift explains every UId that differs; else
// the walk's file as it is.
std::string WithBurnedUIdsTakenBack(const std::string& walk, const std::string& direct) {
  const std::regex next("NextUId=\"([0-9]+)\"");
  std::smatch walkNext, directNext;
  if (!std::regex_search(walk, walkNext, next) || !std::regex_search(direct, directNext, next)) return walk;
  const long burned = std::stol(walkNext[1]) - std::stol(directNext[1]);
  if (burned <= 0) return walk;
  const std::regex uid("(\\b(?:Parent)?UId=\")([0-9]+)\"");
  const long directLast = std::stol(directNext[1]);
  // The first UId given after the burned ones: those from it on stand `burned` higher, none stands among them.
  for (long first = 1; first <= directLast; ++first) {
    std::string shifted;
    bool among = false;
    auto from = walk.cbegin();
    for (auto at = std::sregex_iterator(walk.begin(), walk.end(), uid); at != std::sregex_iterator(); ++at) {
      long value = std::stol((*at)[2]);
      if (value >= first && value < first + burned) among = true;
      if (value >= first + burned) value -= burned;
      shifted.append(from, (*at)[0].first).append((*at)[1]).append(std::to_string(value)).append("\"");
      from = (*at)[0].second;
    }
    shifted.append(from, walk.cend());
    shifted = std::regex_replace(shifted, next, "NextUId=\"" + std::string(directNext[1]) + "\"");
    if (!among && shifted == direct) return shifted;
  }
  return walk;
}

class DriveHostDefinitionWalk : public host::testing::DriveHostFixture {
 protected:
  // One opening of W's definition that makes the choices in turn and presses OK, each question answered Yes. A
  // script that answers fewer or more boxes than the walk asks fails and saves nothing: the opening is made again
  // with one more answer, up to three. With `cardChoices`, the card's dialog is opened after the choices and
  // makes those.
  std::string Define(const std::string& file, const WalkFamily& family, const std::vector<Step>& choices,
                     const std::string& cardChoices = "") {
    std::string script = "dialog " + std::to_string(family.dialog) + " { ";
    for (const Step& choice : choices)
      script += "grid 219 { choose " + std::to_string(choice.row) + " 2 \"" + choice.text + "\" }; ";
    script += cardChoices.empty() ? "press 1 }\n" : "press 305; press 1 }\ndialog 294 { " + cardChoices + "press 1 }\n";
    std::string out, tried;
    for (int boxes = 0; boxes <= 3; ++boxes, script += "msgbox any { answer 6 }\n") {
      Write("walk.txt", script);
      if (Run("define " + file + " W --ui walk.txt", &out) == 0) return out;
      tried += out;
    }
    ADD_FAILURE() << "no script of up to three answers ran the walk\n" << tried;
    return out;
  }
  // One to three choices on the way and the last, each offered where it is made: a safety format half the time
  // where the configuration offers more than one, the first configuration a third of the other times.
  static std::vector<Step> Draw(const WalkFamily& family, FieldModel model, std::mt19937& random) {
    std::vector<Step> steps;
    const int count = 2 + static_cast<int>(random() % 3);
    for (int step = 0; step < count; ++step) {
      const bool safetyOffered =
          model.HasSafety() && model.state().configuration == family.configurations.front() && family.safeties.size() > 1;
      Step next{1, ""};
      if (safetyOffered && random() % 2 == 0)
        next = {2, family.safeties[random() % family.safeties.size()]};
      else if (random() % 3 == 0)
        next.text = family.configurations.front();
      else
        next.text = family.configurations[random() % family.configurations.size()];
      model.Take(next);
      steps.push_back(next);
    }
    return steps;
  }
  // The session lines that add a family's module to `file`.
  static std::string AddLines(const std::string& file, const std::string& options) {
    std::string lines;
    size_t from = 0;
    for (size_t bar = options.find('|'); from <= options.size(); bar = options.find('|', from)) {
      lines += "add " + file + " " + options.substr(from, bar == std::string::npos ? std::string::npos : bar - from) + "\n";
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    return lines;
  }
  static std::string Describe(const std::vector<Step>& steps) {
    std::string text;
    for (const Step& step : steps) text += (step.row == 2 ? " safety " : " ") + step.text;
    return text.empty() ? " (none)" : text;
  }
};

TEST_F(DriveHostDefinitionWalk, AWalkEndsAsItsLastChoiceMadeDirectlyAndATakeBackChangesNothing) {
  std::string out;
  ASSERT_EQ(Run("register", &out), 0) << out;
  std::vector<std::string> embedded, rating;
  for (int id = 100; id <= 109; ++id) embedded.push_back("Configuration " + std::to_string(id));
  for (const char* id : {"1", "2", "3", "4", "10", "11", "12", "13", "14", "15", "20"})
    rating.push_back(std::string("Configuration ") + id);
  const std::vector<std::string> safeties = {"None", "Integrated safety", "Safety card only"};
  const FieldState plain{"Configuration 1", "None"}, cardOnly{"Configuration 1", "Safety card only"};
  const Step linksAndCard{2, "Integrated safety"};
  // Another configuration and the first chosen back.
  const std::vector<Step> awayAndBack = {{1, "Configuration 2"}, {1, "Configuration 1"}};
  std::vector<std::vector<Step>> ratingStarts;
  for (const std::string& configuration : rating) ratingStarts.push_back({{1, configuration}});
  ratingStarts.front().clear();
  ratingStarts.insert(ratingStarts.begin() + 1, {linksAndCard});
  std::vector<std::vector<Step>> embeddedStarts;
  for (const std::string& configuration : embedded) embeddedStarts.push_back({{1, configuration}});
  embeddedStarts.front().clear();
  const WalkFamily families[] = {
      {"embedded controller", "--type 125 --name W --address 192.168.1.60 --no-define", nullptr, "", 155, embedded, {},
       {"Configuration 100", ""}, {"Configuration 100", ""}, embeddedStarts,
       // A configuration of fixed links after one of chosen links kept that one's static assembly.
       {{{}, {{1, "Configuration 104"}, {1, "Configuration 107"}}}}, true},
      {"sixteen-datalink rating drive", "--type 128 --name W --address 192.168.1.61 --no-define", nullptr, "", 9026,
       rating, safeties, plain, plain, ratingStarts,
       // Drawn walks of this family only when asked for: one of them (10, then 4 and 11) was seen to fail every
       // script of up to three answers once, which a run by hand does not repeat.
       {{{}, {{1, "Configuration 20"}, {1, "Configuration 1"}}}}, false},
      {"links-and-card drive", "--type 128 --name W --address 192.168.1.62 --no-define", nullptr, "", 9026, rating,
       safeties, plain, plain, {{linksAndCard}, {}},
       // The links-and-card format left for a configuration without safety and the first configuration chosen
       // back: the safety field stayed "None" and the card was dropped. The card-only format passed through on
       // the way to "None": its four properties stayed on the module. The card-only format chosen after "None":
       // it took default settings for the module's card, which it takes when chosen straight away.
       {{{linksAndCard}, awayAndBack},
        {{linksAndCard}, {{2, "Safety card only"}, {2, "None"}}},
        {{linksAndCard}, {{2, "None"}, {2, "Safety card only"}}}},
       false},
      // The card-only format, stored by a first untouched OK, compared with the drive the same choice makes of a
      // module of the first configuration: another configuration chosen, then the first chosen back, left the
      // grid disabled (no take-back) and the field at "None". The format chosen back after the links-and-card
      // format took the new card that format added for the module's own (its port, revision and keying lost). The
      // links-and-card format reached through "None", or through "None" and another configuration, gave a default
      // card in place of the card-only card.
      {"card-only drive", "--type 128 --config-id 16777333 --name W --address 192.168.1.63 --no-define",
       "--type 128 --name W --address 192.168.1.63 --no-define", "dialog 9026 { press 1 }\n", 9026, rating, safeties,
       cardOnly, plain, {{}},
       {{{}, awayAndBack}, {{}, {linksAndCard, {2, "Safety card only"}, {1, "Configuration 14"}, {1, "Configuration 1"}}},
        {{}, {{2, "None"}, linksAndCard}},
        {{}, {{2, "None"}, {1, "Configuration 2"}, {1, "Configuration 1"}, linksAndCard}}},
       false},
      // The other sixteen-datalink types, in both safety formats, drawn only when asked for.
      {"card-only drive 142", "--type 142 --config-id 16777333 --name W --address 192.168.1.64 --no-define",
       "--type 142 --name W --address 192.168.1.64 --no-define", "dialog 9026 { press 1 }\n", 9026, rating, safeties,
       cardOnly, plain, {{}}, {{{}, {linksAndCard, {2, "None"}, linksAndCard}}}, false},
      {"drive 142", "--type 142 --name W --address 192.168.1.65 --no-define", nullptr, "", 9026, rating, safeties,
       plain, plain, ratingStarts, {}, false},
      {"drive 143", "--type 143 --name W --address 192.168.1.66 --no-define", nullptr, "", 9026, rating, safeties,
       plain, plain, ratingStarts, {}, false},
      {"node-addressed drive 110", "--type 7 --name Dnb --address 1|--type 110 --name W --address 11 --parent Dnb --no-define",
       nullptr, "", 9026, rating, safeties, plain, plain, ratingStarts, {}, false},
      {"node-addressed drive 140", "--type 7 --name Dnb --address 1|--type 140 --name W --address 12 --parent Dnb --no-define",
       nullptr, "", 9026, rating, safeties, plain, plain, ratingStarts, {}, false},
      // The card-only format of the types whose adapter takes another port (13 on 143, 2 on 110, 5 on 140).
      {"card-only drive 143", "--type 143 --config-id 16777333 --name W --address 192.168.1.67 --no-define",
       "--type 143 --name W --address 192.168.1.67 --no-define", "dialog 9026 { press 1 }\n", 9026, rating, safeties,
       cardOnly, plain, {{}}, {}, false},
      {"card-only node-addressed drive 110",
       "--type 7 --name Dnb --address 1|--type 110 --config-id 16777333 --name W --address 11 --parent Dnb --no-define",
       "--type 7 --name Dnb --address 1|--type 110 --name W --address 11 --parent Dnb --no-define",
       "dialog 9026 { press 1 }\n", 9026, rating, safeties, cardOnly, plain, {{}}, {}, false},
      {"card-only node-addressed drive 140",
       "--type 7 --name Dnb --address 1|--type 140 --config-id 16777333 --name W --address 12 --parent Dnb --no-define",
       "--type 7 --name Dnb --address 1|--type 140 --name W --address 12 --parent Dnb --no-define",
       "dialog 9026 { press 1 }\n", 9026, rating, safeties, cardOnly, plain, {{}}, {}, false},
  };
  const char* walks = std::getenv("KPL_DEFINITION_WALKS");
  const int perFamily = walks != nullptr && std::atoi(walks) > 0 ? std::atoi(walks) : 4;
  std::mt19937 random(159);
  const auto failedParts = [] {
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failures = 0;
    for (int part = 0; part < result->total_part_count(); ++part)
      if (result->GetTestPartResult(part).failed()) ++failures;
    return failures;
  };
  for (const WalkFamily& family : families) {
    // What a run of drawn walks asked for tells of the family: its walks, the take-backs among them, those judged
    // by either rule, and those that failed.
    int walked = 0, takenBack = 0, cardFromLinks = 0, cardOnlyCard = 0, burnedUIds = 0, failedWalks = 0;
    const int drawn = walks != nullptr || family.drawnByDefault ? perFamily : 0;
    const int failed = static_cast<int>(family.firstWalks.size());
    for (int walk = 0; walk < failed + drawn; ++walk) {
      const std::vector<Step>& start =
          walk < failed ? family.firstWalks[static_cast<size_t>(walk)].start
                        : family.starts[static_cast<size_t>(walk - failed + 1) % family.starts.size()];
      FieldModel model(family, family.opened);
      for (const Step& step : start) model.Take(step);
      const std::vector<Step> choices =
          walk < failed ? family.firstWalks[static_cast<size_t>(walk)].choices : Draw(family, model, random);
      SCOPED_TRACE(std::string(family.name) + ": from" + Describe(start) + " by" + Describe(choices));
      const char* directAdd = family.directAdd != nullptr ? family.directAdd : family.add;
      Write("add.txt", "new walk.xml --force\n" + AddLines("walk.xml", family.add) + "new direct.xml --force\n" +
                           AddLines("direct.xml", directAdd));
      ASSERT_EQ(Run("session add.txt", &out), 0) << out;
      if (*family.prepare != '\0') {
        Write("prepare.txt", family.prepare);
        ASSERT_EQ(Run("define walk.xml W --ui prepare.txt", &out), 0) << out;
      }
      if (!start.empty()) {
        Define("walk.xml", family, start);
        Define("direct.xml", family, start);
        ASSERT_EQ(ReadComparable("walk.xml"), ReadComparable("direct.xml"));
      }
      const FieldState began = model.state();
      model.BeginOpening();
      for (const Step& step : choices) model.Take(step);
      const std::string before = ReadFile("walk.xml");
      const int failuresBefore = failedParts();
      ++walked;
      out = Define("walk.xml", family, choices);
      if (model.state() == began) {
        ++takenBack;
        EXPECT_TRUE(Has(out, "[ok] define: W: S_OK, not dirty")) << out;
        const std::string after = ReadFile("walk.xml");
        if (after != before && WithBurnedUIdsTakenBack(after, before) == before) ++burnedUIds;
        EXPECT_EQ(WithBurnedUIdsTakenBack(after, before), before);
      } else {
        FieldModel direct(family, family.directAdd != nullptr ? family.directOpened : began);
        const std::vector<Step> reach = direct.Reach(model.state(), model.CardFromLinks());
        const bool throughLinks = reach.size() > direct.Reach(model.state()).size();
        if (throughLinks) ++cardFromLinks;
        if (model.CardOnlyCardCarried()) ++cardOnlyCard;
        Define("direct.xml", family, reach, model.CardOnlyCardCarried() ? kCardOnlyCardChoices : "");
        const std::string walkedFile = ReadComparable("walk.xml");
        std::string reached = ReadComparable("direct.xml");
        // Made through the links-and-card format, the direct choice is a walk of its own, which may burn a UId
        // (the card's child, made at OK and gone with the card-only format) that the walk did not.
        if (throughLinks) reached = WithBurnedUIdsTakenBack(reached, walkedFile);
        const std::string judged = WithBurnedUIdsTakenBack(walkedFile, reached);
        if (judged != walkedFile || reached != ReadComparable("direct.xml")) ++burnedUIds;
        EXPECT_EQ(judged, reached);
      }
      if (failedParts() > failuresBefore) ++failedWalks;
    }
    if (walks != nullptr)
      std::printf("[walks] %s: %d walks (%d take-backs), %d through the links-and-card format's card, %d with the "
                  "card-only card carried, %d with burned UIds taken back, %d failed\n",
                  family.name, walked, takenBack, cardFromLinks, cardOnlyCard, burnedUIds, failedWalks);
  }
}

}  // namespace
