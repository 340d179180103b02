#include "doorkit/local_view_choice.h"

#include "doorkit/door_session.h"
#include "doorkit/drop_file.h"

namespace murivane::doorkit {

std::optional<std::string> LocalViewDevice(bool localMode, bool serialLine,
                                           std::string_view viewSetting,
                                           bool runsInTerminal) {
  if (!viewSetting.empty()) return std::string(viewSetting);
  if (localMode) return std::string();
  if (serialLine && runsInTerminal) return std::string();
  return std::nullopt;
}

std::optional<std::string> LocalViewDevice(const CommandLine& commandLine,
                                           std::string_view viewSetting,
                                           bool runsInTerminal) {
  // -SOCKET wins over -COMn.
  return LocalViewDevice(commandLine.nodeText == "LOCAL",
                         !commandLine.fossilMode && !commandLine.socket,
                         viewSetting, runsInTerminal);
}

std::optional<std::string> LocalViewDevice(const DoorSession& session,
                                           std::string_view viewSetting,
                                           bool runsInTerminal) {
  return LocalViewDevice(session.localMode, !session.fossilMode, viewSetting,
                         runsInTerminal);
}

}  // namespace murivane::doorkit
