// The texts of the door's way out: what the caller and the sysop are told
// for each exit code, and the crash report of a run-time error as it is
// shown and appended to ERROR.LOG:
//
//   Date : <m>/<d>/<yy> At <h>:<m>:<s>
//   <class prefix><message>
//   Address of error :<SSSS>:<OOOO>
//   <empty line>
//
// Every line of ERROR.LOG ends with CR LF. The address is the source place
// of the failure: SSSS is a 16-bit checksum of the source file's name and
// OOOO its line, both as four upper-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/exit.h"

namespace murivane::wall {

struct ExitTexts {
  std::string_view caller;   // shown to the caller, no line end
  std::string_view local;    // a line on the sysop's screen only, shown first
  bool iBbsMissing = false;  // the IBBS.CFG rows and a wait for a key
  // The reason in a few words, for the line on standard error; empty for
  // the codes that are no door exit reason (I/O results).
  std::string_view reason;
};

ExitTexts TextsForExitCode(int code);

// Class prefix and message of a run-time error number.
std::string RunErrorText(int number);

// Why the door ended in a few words, for standard error: `detail` when the
// exit carries its own explanation (which file stayed busy, why the
// connection to the BBS failed), else the exit code's reason or the I/O
// result's message ("File access denied", "error 110").
std::string ExitReasonText(int code, std::string_view detail);
// The same for a run-time error: "Run-time error: <message>: <detail>".
std::string CrashReasonText(int number, std::string_view detail);

// The one line on standard error for a door that ends with a non-zero exit
// code, for the BBS's log:
//
//   muriv: node 3: Keyboard Timeout (exit 22)
//
// `where` is "node <n>", "LOCAL", or empty before the node was known (the
// line then starts "muriv: <reason>").
std::string StandardErrorLine(std::string_view where, int code,
                              std::string_view reason);

std::string ReportDate(const base::LocalTime& t);  // 3/5/96
std::string ReportTime(const base::LocalTime& t);  // 9:5:7

// "SSSS:OOOO" for a place in the source.
std::string ErrorAddress(const base::SourcePlace& where);

// The four lines of a crash report, without line ends.
std::vector<std::string> CrashReport(const base::LocalTime& when, int number,
                                     const base::SourcePlace& where);

// Appends a report to ERROR.LOG (creating it); a failure to write loses
// the report and nothing else.
void AppendErrorLog(const std::string& path,
                    const std::vector<std::string>& report);

}  // namespace murivane::wall
