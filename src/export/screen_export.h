// The screen exporter: the end of the wall written into an ANSI bulletin and
// a plain-text bulletin, each with optional header and footer files, built
// with the same rows and footers as the door's wall pages; and, when named,
// a web page and a JSON feed of the same rows.
//
// Each output is written to a temporary file beside it and renamed into
// place, so that a BBS showing the bulletin meanwhile never shows half of
// it. The exporter is entered in Inuse.Dat while it runs (so that daily
// maintenance waits), under an id of 251..255, above every node number,
// that no live entry holds; when all five are taken it waits.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/export_options.h"
#include "export/export_rows.h"
#include "export/screen_writer.h"
#include "store/bad_words.h"
#include "store/shared_file.h"
#include "wall/page/page_builder.h"

namespace murivane::exporter {

inline constexpr std::string_view kDoneMessage =
    "Text and ANSI screens created.";

// The heading of a bulletin: the release's title (base::ReleaseTitle) in
// light cyan, after clearing the screen when no header file was named, and
// a white line of bars.
void WriteHeading(ScreenWriter& out, bool headerNamed);

// A header or footer file as it is copied: lines of up to 255 characters,
// each ended with CR LF, up to a DOS end-of-file mark. None when the file
// cannot be read.
std::optional<std::string> ReadScreenPart(const std::filesystem::path& path);

// An id for Inuse.Dat among 251..255 that `held` does not contain; none
// when all are held.
std::optional<std::uint8_t> ChooseExporterId(
    const std::vector<std::uint8_t>& held, const store::RandomSource& random);

// A name from the command line: relative to the door directory, every part
// matched without regard to case.
std::filesystem::path ResolveOutputPath(const std::filesystem::path& dir,
                                        const std::string& name);

// A web page's or feed's name from the command line: kept exactly, relative
// to the door directory unless it starts with "/".
std::filesystem::path WebOutputPath(const std::filesystem::path& dir,
                                    const std::string& name);

// Runs the whole export in `dir`. Returns the exit code; writes the final
// message or the error to `console`.
int RunExporter(const std::vector<std::string>& args, store::DataDir& dir,
                const store::RandomSource& random, std::string& console);

}  // namespace murivane::exporter
