// The one way out of the door.
#include <cstdio>
#include <optional>

#include "store/file_names.h"
#include "wall/door/door.h"
#include "wall/door/exit_texts.h"

namespace murivane::wall {
namespace {

// Runs `step`; a lost line or a busy file inside the exit path must not
// keep the rest of it (the line given back, the session written back) from
// running. Returns the exit code the step ended with, if it did.
template <class Step>
std::optional<int> Guarded(Step&& step) {
  try {
    step();
  } catch (const base::ProgramExit& e) {
    return e.code();
  } catch (const base::RunTimeError& e) {
    return e.number();
  }
  return std::nullopt;
}

}  // namespace

// The BBS keeps the door's standard error in its log: a failure says there
// what went wrong, not only the exit code.
void Door::ReportOnStandardError(int code, const base::RunTimeError* error) {
  if (error != nullptr)
    std::fprintf(stderr, "muriv: run-time error %d: %s\n", error->number(),
                 error->what());
  else if (!exitDetail_.empty())
    std::fprintf(stderr, "muriv: exit %d: %s\n", code, exitDetail_.c_str());
}

void Door::ShowCrash(const std::vector<std::string>& report) {
  if (kit_.CarrierPresent()) {
    kit_.SetColours(15, 0);
    kit_.ClearScreen();
    kit_.ShowLine("The program has CRASHED!!! Please inform the Sysop");
    kit_.ShowLine("");
    for (std::size_t i = 0; i < 3; ++i) kit_.ShowLine(report[i]);
    return;
  }
  // The caller is gone: the sysop's screen only.
  doorkit::CellScreen& local = kit_.screen();
  local.SetAttribute(0x0F);
  local.ClearWindow();
  for (std::size_t i = 0; i < 3; ++i) local.Write(report[i] + "\r\n");
}

void Door::ShowExitTexts(int code) {
  ExitTexts texts = TextsForExitCode(code);
  if (texts.standardError)
    std::fprintf(stderr, "%.*s\n", static_cast<int>(texts.caller.size()),
                 texts.caller.data());
  if (!texts.local.empty()) {
    doorkit::CellScreen& local = kit_.screen();
    local.Write(std::string(texts.local) + "\r\n");
  }
  if (!kit_.CarrierPresent()) return;
  kit_.SetColours(15, 0);
  kit_.ClearScreen();
  if (texts.iBbsMissing) {
    kit_.ShowLine("IBBS.CFG file missing.");
    kit_.ShowLine("It must be defined before turning on InterBBS Functions.");
    kit_.ShowLine("");
    kit_.ShowText("Press any key to return to the BBS");
    kit_.FlushInput();
    kit_.GetKey();
  } else if (!texts.caller.empty()) {
    kit_.ShowText(texts.caller);
  } else if (!exitText_.empty()) {
    kit_.ShowText(exitText_);
  }
}

int Door::ExitHandler(int code, const base::RunTimeError* error) {
  // The session watch has had its say; the way out is not interrupted by
  // the time allowance running out once more.
  doorkit::DoorSession& s = kit_.session();
  s.timeWarned = true;
  s.timeExpired = true;
  if (error != nullptr) {
    std::vector<std::string> report =
        CrashReport(kit_.clock().Now(), error->number(), error->where());
    Guarded([&] { ShowCrash(report); });
    AppendErrorLog(base::ResolveName(dir_, "ERROR.LOG").string(), report);
    Guarded([&] { kit_.PauseTenths(20); });
  } else {
    Guarded([&] { ShowExitTexts(code); });
  }
  Guarded([&] { kit_.DrainOutput(2000); });
  ReportOnStandardError(code, error);
  // The node leaves Inuse.Dat however far the start got.
  if (wall_.SessionStarted()) {
    if (std::optional<int> failed = Guarded([&] { wall_.EndSession(); }))
      if (code == 0) code = *failed;
  }
  return code;
}

}  // namespace murivane::wall
