// Scripted changes of devices: tests (and scripted scenarios) change what a device reports at any time,
// with or without telling the listeners.
#include <algorithm>

#include "NetworkImpl.h"

namespace devicesim {
namespace {

using Found = Network::Impl::Found;

// Runs `apply(found, change)` under the lock, then tells the listeners (outside it) when asked to.
template <class Apply>
Status ApplyScript(Network::Impl& m, std::string_view path, Notify notify, Apply apply) {
  // Declared outside the locked block so that it outlives the guard; with Notify::No it stays
  // empty.
  std::vector<ChangeListener> listeners;
  Change change;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    const Found found = m.Find(path);
    // An unknown path leaves before anything is applied, so nothing changes and no listener hears
    // of it.
    if (!found) return Status::NotFound;
    // Set before `apply` runs, because the callbacks build a whole new Change and take its path
    // from this one. The path reported is the one PrimaryPathOf gives, whatever spelling the
    // caller used.
    change.path = Network::Impl::PrimaryPathOf(found);
    apply(found, change);
    // Copied under the same lock as the change, so the list is the one in force at the moment the
    // device changed.
    if (notify == Notify::Yes) listeners = m.ListenersCopy();
  }
  // The guard is gone by now: std::mutex is not recursive, so a listener that calls another script
  // method would otherwise lock up here. In return, two threads scripting at once may deliver in
  // another order than they applied.
  DeliverChanges(listeners, {change});
  return Status::Ok;
}

}  // namespace

Status Network::ScriptParameter(std::string_view path, int number, int32_t value, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->parameters[number] = value;
    change = Change{change.path, ChangeKind::Parameter, number, value};
  });
}

Status Network::ScriptVirtualParameter(std::string_view path, int number, int32_t value, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->virtualParameters[number] = value;
    change = Change{change.path, ChangeKind::VirtualParameter, number, value};
  });
}

Status Network::ScriptEnables(std::string_view path, DatalinkEnables enables, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->enables = enables;
    // Both sets travel in one value, configured in the low bits and active from bit 8 up:
    // configured 0x03 with active 0x01 gives 0x0103, or 259.
    change = Change{change.path, ChangeKind::DatalinkEnables, 0, enables.configured | enables.active << 8};
  });
}

Status Network::ScriptStatusWord(std::string_view path, uint32_t statusWord, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->statusWord = statusWord;
    // The value field of a Change is wide enough for the whole unsigned word, so 0x80000000 is
    // reported as 2147483648 and not as a negative number.
    change = Change{change.path, ChangeKind::StatusWord, 0, statusWord};
  });
}

Status Network::ScriptFlag(std::string_view path, int flag, bool value, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->flags[flag] = value;
    change = Change{change.path, ChangeKind::Flag, flag, value ? 1 : 0};
  });
}

Status Network::ScriptAttribute(std::string_view path, int attribute, int32_t value, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->attributes[attribute] = value;
    change = Change{change.path, ChangeKind::Attribute, attribute, value};
  });
}

Status Network::ScriptText(std::string_view path, int text, std::u16string value, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->texts[text] = std::move(value);
    // Only the index of the text is reported; a listener that wants the words must read them from
    // the device.
    change = Change{change.path, ChangeKind::Text, text, 0};
  });
}

Status Network::ScriptLanguages(std::string_view path, std::vector<int> languages, Notify notify) {
  // std::unique drops only neighbouring duplicates, so the sort has to come first: {9, 7, 9}
  // becomes {7, 9, 9} and then {7, 9}. This works on the method's own copy, before the lock is
  // taken.
  std::sort(languages.begin(), languages.end());
  languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    // Moving out of the captured list is fine because ApplyScript calls the callback at most once.
    found.device->languages = std::move(languages);
    change = Change{change.path, ChangeKind::Languages, 0, 0};
  });
}

Status Network::ScriptLinkSource(std::string_view path, int sink, int source, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    // Source 0 means no link, so the entry is removed instead of stored as 0. Erasing a sink that
    // has no entry does nothing, yet the change is still reported, with source 0.
    if (source == 0) found.device->linkSources.erase(sink);
    else found.device->linkSources[sink] = source;
    change = Change{change.path, ChangeKind::LinkSource, sink, source};
  });
}

Status Network::ScriptProcessDisplay(std::string_view path, int entry, ProcessDisplayValue value, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->processDisplay[entry] = std::move(value);
    change = Change{change.path, ChangeKind::ProcessDisplay, entry, 0};
  });
}

Status Network::ScriptFeedbackText(std::string_view path, std::u16string text, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->feedbackText = std::move(text);
    change = Change{change.path, ChangeKind::FeedbackText, 0, 0};
  });
}

Status Network::ScriptCipAttribute(std::string_view path, CipChannel channel, const CipAddress& address, Bytes data,
                                   Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->Cip(channel).attributes[address] = std::move(data);
    // The change names the channel but not the address, so a listener cannot tell from it which
    // attribute was set.
    change = Change{change.path, ChangeKind::CipAttribute, static_cast<int>(channel), 0};
  });
}

Status Network::ScriptCipReply(std::string_view path, CipChannel channel, const CipAddress& address, Bytes request,
                               CipReply reply) {
  // Scripting a reply alters nothing the device reports, hence the fixed Notify::No and the unused
  // Change.
  return ApplyScript(*impl_, path, Notify::No, [&](const Found& found, Change&) {
    // The key joins the address with the request bytes, so one address can hold a different reply
    // for each request; scripting the same pair again replaces the earlier reply.
    found.device->Cip(channel).scriptedReplies[{address, std::move(request)}] = std::move(reply);
  });
}

Status Network::ScriptIdentity(std::string_view path, const Identity& identity, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    found.device->identity = identity;
    // Runs after the new identity is stored and under the same lock, so no other holder of the
    // lock sees the identity without this step.
    found.device->ApplyIdentityAttributes(true);
    change = Change{change.path, ChangeKind::Replaced, 0, 0};
  });
}

namespace {

// Reachability belongs to the drive: the change is made on it and reported under its path.
void SetReachability(const Found& found, Change& change, Reachability reachability, uint64_t until) {
  found.host->reachability = reachability;
  // Written on every change of reachability, so the 0 from MakeReachable or MakeUnreachable wipes
  // the tick of an earlier loss.
  found.host->communicationLostUntil = until;
  // Replaces the path ApplyScript had filled in, so a script aimed at a port device is reported
  // under its host's path.
  change = Change{found.host->path, ChangeKind::Reachability, 0, static_cast<int64_t>(reachability)};
}

}  // namespace

Status Network::MakeUnreachable(std::string_view path, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    SetReachability(found, change, Reachability::Unreachable, 0);
  });
}

Status Network::MakeReachable(std::string_view path, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    SetReachability(found, change, Reachability::Online, 0);
  });
}

Status Network::LoseCommunicationUntil(std::string_view path, uint64_t tick, Notify notify) {
  return ApplyScript(*impl_, path, notify, [&](const Found& found, Change& change) {
    SetReachability(found, change, Reachability::CommunicationLost, tick);
  });
}

Status Network::LoseCommunicationFor(std::string_view path, uint64_t ms, Notify notify) {
  // Turns a duration into the absolute tick the device keeps: at tick 1000, 500 ms gives 1500. The
  // clock is read before the lock is taken.
  return LoseCommunicationUntil(path, NowTick() + ms, notify);
}

}  // namespace devicesim
