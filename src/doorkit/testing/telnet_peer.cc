#include "doorkit/testing/telnet_peer.h"

namespace murivane::doorkit::testing {
namespace {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252,
                       kWill = 251, kSb = 250, kSe = 240, kNop = 241;
constexpr std::uint8_t kBinary = 0, kEcho = 1, kSga = 3;

std::string VerbName(std::uint8_t verb) {
  switch (verb) {
    case kDont:
      return "DONT";
    case kDo:
      return "DO";
    case kWont:
      return "WONT";
    case kWill:
      return "WILL";
    case kNop:
      return "NOP";
    default:
      return "IAC " + std::to_string(verb);
  }
}

}  // namespace

std::string TelnetPeer::Receive(std::string_view bytes) {
  std::string data;
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (b == kIac)
          state_ = State::kIac;
        else
          data += c;
        break;
      case State::kIac:
        state_ = State::kData;
        if (b == kIac) {
          data += c;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::kSub;
        } else {
          commands_.push_back(VerbName(b));
        }
        break;
      case State::kOption:
        Command(verb_, b);
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kIac)
          state_ = State::kSubIac;
        else
          sub_ += c;
        break;
      case State::kSubIac:
        if (b == kSe) {
          std::string text = "SB";
          for (char s : sub_)
            text += " " + std::to_string(static_cast<std::uint8_t>(s));
          commands_.push_back(text);
          state_ = State::kData;
        } else {
          sub_ += c;
          state_ = State::kSub;
        }
        break;
    }
  }
  return data;
}

std::string TelnetPeer::Request(std::uint8_t verb, std::uint8_t option) {
  requested_.insert({verb, option});
  return {static_cast<char>(kIac), static_cast<char>(verb),
          static_cast<char>(option)};
}

void TelnetPeer::Command(std::uint8_t verb, std::uint8_t option) {
  commands_.push_back(VerbName(verb) + " " + std::to_string(option));
  // The answer to a request of ours is not answered again.
  const bool aboutUs = verb == kDo || verb == kDont;
  if (requested_.erase({aboutUs ? kWill : kDo, option}) > 0) return;
  if (!answered_.insert({verb, option}).second) return;
  std::uint8_t answer = 0;
  switch (verb) {
    case kWill:
      answer =
          option == kEcho || option == kSga || option == kBinary ? kDo : kDont;
      break;
    case kDo:
      answer = option == kBinary ? kWill : kWont;
      break;
    case kWont:
      answer = kDont;
      break;
    default:
      answer = kWont;
      break;
  }
  answers_ += static_cast<char>(kIac);
  answers_ += static_cast<char>(answer);
  answers_ += static_cast<char>(option);
}

std::string TelnetPeer::TakeAnswers() {
  std::string out;
  out.swap(answers_);
  return out;
}

std::string TelnetPeer::Encode(std::string_view data) {
  std::string out;
  for (char c : data) {
    out += c;
    if (static_cast<std::uint8_t>(c) == kIac) out += c;
  }
  return out;
}

}  // namespace murivane::doorkit::testing
