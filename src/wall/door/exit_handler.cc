// The one way out of the door.
#include <optional>
#include <string>

#include "store/file_names.h"
#include "wall/door/door.h"
#include "wall/door/exit_texts.h"

namespace murivane::wall {
namespace {

// How a step of the exit path ended, when it did not end well.
struct Failure {
  int code;
  std::string detail;
};

// Runs `step`; a lost line or a busy file inside the exit path must not
// keep the rest of it (the line given back, the session written back) from
// running. Returns how the step ended, if it did.
template <class Step>
std::optional<Failure> Guarded(Step&& step) {
  try {
    step();
  } catch (const base::ProgramExit& e) {
    return Failure{e.code(), e.detail()};
  } catch (const base::RunTimeError& e) {
    return Failure{e.number(), e.what()};
  }
  return std::nullopt;
}

}  // namespace

// The BBS keeps the door's standard error in its log: every failure says
// there which node ended and why, not only the exit code.
std::string Door::WhereForLog() const {
  const doorkit::DoorSession& s = kit_.session();
  if (s.nodeNumber > 0) return "node " + std::to_string(s.nodeNumber);
  if (s.localMode) return "LOCAL";
  return "";
}

void Door::ShowCrash(const std::vector<std::string>& report) {
  shownToSysop_.assign(report.begin(), report.begin() + 3);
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
  const bool carrier = kit_.CarrierPresent();
  if (carrier) {
    kit_.SetColours(15, 0);
    kit_.ClearScreen();
  }
  // The sysop's own line comes first, on the cleared screen.
  if (!texts.local.empty()) {
    kit_.screen().Write(std::string(texts.local) + "\r\n");
    shownToSysop_.emplace_back(texts.local);
  }
  if (!carrier) return;
  if (texts.iBbsMissing) {
    shownToSysop_.emplace_back("IBBS.CFG file missing.");
    kit_.ShowLine(shownToSysop_.back());
    kit_.ShowLine("It must be defined before turning on InterBBS Functions.");
    kit_.ShowLine("");
    kit_.ShowText("Press any key to return to the BBS");
    kit_.FlushInput();
    kit_.GetKey();
  } else if (!texts.caller.empty()) {
    shownToSysop_.emplace_back(texts.caller);
    if (texts.local.empty() || !kit_.session().localEcho) {
      kit_.ShowText(texts.caller);
    } else {
      // The caller has it at the top of his screen, the sysop under his
      // own line.
      kit_.SendText(texts.caller);
      kit_.screen().Write(std::string(texts.caller));
    }
  } else if (!exitText_.empty()) {
    shownToSysop_.push_back(exitText_);
    kit_.ShowText(exitText_);
  }
}

int Door::ExitHandler(int code, const base::RunTimeError* error) {
  // The session watch has had its say; the way out is not interrupted by
  // the time allowance running out once more.
  doorkit::DoorSession& s = kit_.session();
  s.timeWarned = true;
  s.timeExpired = true;
  std::string reason;
  if (error != nullptr) {
    std::vector<std::string> report =
        CrashReport(kit_.clock().Now(), error->number(), error->where());
    Guarded([&] { ShowCrash(report); });
    AppendErrorLog(base::ResolveName(dir_, "ERROR.LOG").string(), report);
    Guarded([&] { kit_.PauseTenths(20); });
    reason = CrashReasonText(error->number(), error->what());
  } else {
    Guarded([&] { ShowExitTexts(code); });
    reason = ExitReasonText(code, exitDetail_);
  }
  Guarded([&] { kit_.DrainOutput(2000); });
  // The node leaves Inuse.Dat however far the start got.
  if (wall_.SessionStarted()) {
    if (std::optional<Failure> failed = Guarded([&] { wall_.EndSession(); })) {
      std::string why = ExitReasonText(failed->code, failed->detail);
      if (code == 0) {
        code = failed->code;
        reason = why;
      } else {
        reason += "; the session was not written back: " + why;
      }
    }
  }
  kit_.CloseLocalView(shownToSysop_);
  exitLine_ = code != 0 ? StandardErrorLine(WhereForLog(), code, reason) : "";
  return code;
}

}  // namespace murivane::wall
