// The rules for the addresses the port configuration page writes: a table of cases, and the same rules as
// Python's ipaddress module states them, over the table and a sweep of masks and hosts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "AddressRules.h"

namespace {

using portconfig::IsValidAddress;
using portconfig::IsValidGateway;
using portconfig::IsValidMask;
using portconfig::JudgeSettings;
using portconfig::Octets;
using portconfig::SettingsProblem;

struct Case {
  Octets value;    // the edited value
  Octets address;  // the drive's address (gateway cases)
  Octets mask;
  bool addressOk;  // value as the drive's address under `mask`
  bool maskOk;     // value as a mask
  bool gatewayOk;  // value as the gateway of `address` under `mask`
};

const Case kCases[] = {
    // value              address            mask                  addr   mask   gateway
    {{0, 0, 0, 0},        {192, 168, 1, 20}, {255, 255, 255, 0},   true,  true,  true},
    {{192, 168, 1, 20},   {192, 168, 1, 20}, {255, 255, 255, 0},   true,  false, true},
    {{192, 168, 1, 0},    {192, 168, 1, 20}, {255, 255, 255, 0},   false, false, false},  // network address
    {{192, 168, 1, 255},  {192, 168, 1, 20}, {255, 255, 255, 0},   false, false, false},  // broadcast address
    {{192, 168, 2, 1},    {192, 168, 1, 20}, {255, 255, 255, 0},   true,  false, false},  // other subnet
    {{192, 168, 2, 1},    {192, 168, 1, 20}, {255, 255, 0, 0},     true,  false, true},
    {{192, 168, 1, 0},    {0, 0, 0, 0},      {255, 255, 255, 254}, true,  false, true},   // 31 bits: no broadcast
    {{10, 0, 0, 0},       {10, 0, 0, 1},     {0, 0, 0, 0},         true,  false, true},   // no mask: no subnet
    {{127, 0, 0, 1},      {192, 168, 1, 20}, {0, 0, 0, 0},         false, false, false},  // loopback
    {{224, 0, 0, 1},      {192, 168, 1, 20}, {0, 0, 0, 0},         false, false, false},  // multicast
    {{240, 0, 0, 1},      {192, 168, 1, 20}, {0, 0, 0, 0},         false, false, false},  // reserved
    {{255, 255, 255, 255}, {192, 168, 1, 20}, {0, 0, 0, 0},        false, true,  false},
    {{0, 1, 2, 3},        {192, 168, 1, 20}, {0, 0, 0, 0},         false, false, false},  // "this network"
    {{223, 255, 255, 254}, {0, 0, 0, 0},     {255, 255, 255, 0},   true,  false, true},
    {{255, 255, 255, 0},  {0, 0, 0, 0},      {0, 0, 0, 0},         false, true,  false},
    {{255, 255, 0, 255},  {0, 0, 0, 0},      {0, 0, 0, 0},         false, false, false},  // holes in the ones
    {{255, 255, 255, 128}, {0, 0, 0, 0},     {0, 0, 0, 0},         false, true,  false},
    {{0, 0, 0, 255},      {0, 0, 0, 0},      {0, 0, 0, 0},         false, false, false},  // a host mask is no mask
    {{128, 0, 0, 0},      {0, 0, 0, 0},      {0, 0, 0, 0},         true,  true,  true},
    {{172, 16, 5, 4},     {172, 16, 9, 9},   {255, 255, 7, 0},     true,  false, true},   // invalid mask: no subnet
};

std::string Text(const Octets& o) {
  return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." + std::to_string(o[3]);
}

TEST(AddressRules, TableOfCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Text(c.value) + " with " + Text(c.address) + "/" + Text(c.mask));
    EXPECT_EQ(IsValidAddress(c.value, c.mask), c.addressOk);
    EXPECT_EQ(IsValidMask(c.value), c.maskOk);
    EXPECT_EQ(IsValidGateway(c.value, c.address, c.mask), c.gatewayOk);
  }
}

// The three settings judged together: the problem and the setting it lies in (1 address, 2 mask, 3 gateway).
TEST(AddressRules, TheThreeSettingsAreJudgedTogether) {
  struct Judged {
    Octets address, mask, gateway;
    SettingsProblem problem;
    int type;
    bool translated = false;  // the drive's address is translated (NAT): its own address must be a host
  };
  using P = SettingsProblem;
  const Judged cases[] = {
      {{192, 168, 1, 20}, {255, 255, 255, 0}, {192, 168, 1, 1}, P::kNone, 0},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, P::kNone, 0},
      {{192, 168, 1, 20}, {255, 0, 255, 0}, {192, 168, 1, 1}, P::kMaskNotContiguous, 2},
      {{10, 0, 0, 255}, {255, 255, 255, 0}, {0, 0, 0, 0}, P::kBroadcastAddress, 1},
      {{10, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}, P::kNetworkAddress, 1},
      {{10, 0, 0, 255}, {255, 255, 0, 0}, {0, 0, 0, 0}, P::kNone, 0},  // the same address under a wider mask
      {{255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, P::kNotHost, 1},
      {{127, 0, 0, 1}, {255, 0, 0, 0}, {0, 0, 0, 0}, P::kNotHost, 1},
      {{192, 168, 1, 20}, {255, 255, 255, 0}, {224, 0, 0, 1}, P::kNotHost, 3},
      {{192, 168, 1, 20}, {255, 255, 255, 0}, {192, 168, 1, 255}, P::kBroadcastAddress, 3},
      // A gateway left outside the subnet after the address or the mask changed.
      {{10, 168, 1, 20}, {255, 255, 255, 0}, {192, 168, 1, 1}, P::kGatewayOutsideSubnet, 3},
      {{192, 168, 1, 21}, {255, 255, 255, 252}, {192, 168, 1, 1}, P::kGatewayOutsideSubnet, 3},
      {{192, 168, 1, 20}, {255, 255, 255, 252}, {192, 168, 1, 1}, P::kNetworkAddress, 1},
      {{192, 168, 1, 20}, {255, 255, 255, 255}, {192, 168, 1, 1}, P::kGatewayOutsideSubnet, 3},
      {{192, 168, 1, 21}, {255, 255, 255, 252}, {192, 168, 1, 22}, P::kNone, 0},
      {{192, 168, 1, 20}, {255, 255, 255, 0}, {192, 168, 1, 20}, P::kGatewayIsAddress, 3},
      {{192, 168, 1, 20}, {255, 255, 255, 255}, {192, 168, 1, 20}, P::kGatewayIsAddress, 3},
      {{0, 0, 0, 0}, {255, 255, 255, 0}, {192, 168, 1, 1}, P::kNone, 0},  // no address yet: no subnet to leave
      // Translated, the drive's own address is the one it is reached at behind the translation: none is no host.
      {{0, 0, 0, 0}, {255, 255, 255, 0}, {192, 168, 1, 1}, P::kNotHost, 1, true},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, P::kNotHost, 1, true},
      {{0, 0, 0, 20}, {255, 255, 255, 0}, {0, 0, 0, 0}, P::kNotHost, 1, true},
      {{0, 0, 0, 0}, {255, 0, 255, 0}, {0, 0, 0, 0}, P::kMaskNotContiguous, 2, true},
      {{192, 168, 1, 20}, {255, 255, 255, 0}, {192, 168, 1, 1}, P::kNone, 0, true},
      {{192, 168, 1, 20}, {0, 0, 0, 0}, {0, 0, 0, 0}, P::kNone, 0, true},
  };
  for (const Judged& c : cases) {
    SCOPED_TRACE(Text(c.address) + "/" + Text(c.mask) + " via " + Text(c.gateway) + (c.translated ? " (NAT)" : ""));
    const portconfig::SettingsJudgement judged = JudgeSettings(c.address, c.mask, c.gateway, c.translated);
    EXPECT_EQ(judged.problem, c.problem);
    EXPECT_EQ(judged.type, c.type);
  }
}

// The rules written once more with ipaddress: the address a unicast host (not 0/8, loopback, multicast or
// reserved), away from its network and broadcast addresses when the subnet has more than two addresses; the
// mask a netmask; the gateway inside the address's network.
constexpr char kOracle[] = R"(import ipaddress, sys
def mask_ok(m):
    if m == '0.0.0.0': return True
    try: return ipaddress.IPv4Network('0.0.0.0/' + m).netmask == ipaddress.IPv4Address(m)
    except ValueError: return False
def host_ok(a, m):
    ip = ipaddress.IPv4Address(a)
    if ip in ipaddress.IPv4Network('0.0.0.0/8') or ip.is_loopback or ip.is_multicast or ip.is_reserved: return False
    if m == '0.0.0.0' or not mask_ok(m): return True
    net = ipaddress.IPv4Network(a + '/' + m, strict=False)
    return net.num_addresses <= 2 or ip not in (net.network_address, net.broadcast_address)
for line in sys.stdin:
    v, a, m = line.split()
    addr = v == '0.0.0.0' or host_ok(v, m)
    gw = v == '0.0.0.0' or (host_ok(v, m) and (a == '0.0.0.0' or m == '0.0.0.0' or not mask_ok(m) or
          ipaddress.IPv4Address(v) in ipaddress.IPv4Network(a + '/' + m, strict=False)))
    print(int(addr), int(mask_ok(v)), int(gw))
)";

TEST(AddressRules, AgreeWithPythonIpaddress) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  // Every mask length, with hosts at the edges and inside of the subnets of two addresses.
  for (int bits = 0; bits <= 32; ++bits) {
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    const Octets maskOctets{int(mask >> 24), int((mask >> 16) & 255), int((mask >> 8) & 255), int(mask & 255)};
    for (uint32_t base : {0xC0A80114u, 0x0A000001u, 0xDFFFFFFEu, 0x7F000001u, 0xE0000001u}) {
      for (uint32_t host : {base & mask, base | ~mask, base, (base & mask) + 1, (base | ~mask) - 1}) {
        const Octets value{int(host >> 24), int((host >> 16) & 255), int((host >> 8) & 255), int(host & 255)};
        cases.push_back({value, {192, 168, 1, 20}, maskOctets, false, false, false});
      }
    }
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("address_rules_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "oracle.py") << kOracle;
  {
    std::ofstream input(folder / "cases.txt");
    for (const Case& c : cases) input << Text(c.value) << " " << Text(c.address) << " " << Text(c.mask) << "\n";
  }
  const std::string command =
      "python3 " + (folder / "oracle.py").string() + " < " + (folder / "cases.txt").string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[64];
  size_t index = 0;
  while (fgets(line, sizeof line, pipe) != nullptr && index < cases.size()) {
    const Case& c = cases[index++];
    SCOPED_TRACE(Text(c.value) + " with " + Text(c.address) + "/" + Text(c.mask));
    const std::string expected = std::to_string(IsValidAddress(c.value, c.mask)) + " " +
                                 std::to_string(IsValidMask(c.value)) + " " +
                                 std::to_string(IsValidGateway(c.value, c.address, c.mask)) + "\n";
    EXPECT_EQ(std::string(line), expected);
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(index, cases.size());
  std::filesystem::remove_all(folder);
}

}  // namespace
