#include "mailer/testing/stand_in_mailer.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "mailer/bso.h"

namespace murivane::mailer {
namespace fs = std::filesystem;
namespace {

// A name not taken in `inbound`: NAME, then NAME.1, NAME.2, ...
fs::path FreeName(const fs::path& inbound, const std::string& name) {
  fs::path path = inbound / name;
  for (int n = 1; fs::exists(path); ++n)
    path = inbound / (name + "." + std::to_string(n));
  return path;
}

std::uint64_t Receive(const fs::path& file, const fs::path& inbound) {
  fs::path target = FreeName(inbound, file.filename().string());
  fs::path partial = inbound / (".receiving-" + file.filename().string());
  fs::copy_file(file, partial, fs::copy_options::overwrite_existing);
  fs::rename(partial, target);
  return fs::file_size(target);
}

void Send(const fs::path& flow, const MailNode& to, int copies,
          Carried& carried) {
  std::vector<std::string> lines;
  {
    std::ifstream in(flow);
    if (!in) throw std::runtime_error("cannot read " + flow.string());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
  }
  for (const std::string& line : lines) {
    char action = line.front();
    bool marked = action == '^' || action == '#' || action == '~';
    if (action == '~') continue;
    fs::path file = marked ? line.substr(1) : line;
    if (!fs::exists(file)) continue;  // gone meanwhile, as binkd skips it
    for (int c = 0; c < copies; ++c) carried.bytes += Receive(file, to.inbound);
    ++carried.files;
    if (action == '^') fs::remove(file);
    if (action == '#') fs::resize_file(file, 0);
  }
  fs::remove(flow);
}

}  // namespace

Carried CarryMail(const std::vector<MailNode>& nodes, int copies) {
  Carried carried;
  for (const MailNode& from : nodes) {
    if (!from.up) continue;
    for (const MailNode& to : nodes) {
      if (!to.up || &to == &from) continue;
      for (Flavour flavour :
           {Flavour::kNormal, Flavour::kCrash, Flavour::kHold}) {
        fs::path flow = FlowFilePath(from.outbound.string(), to.address,
                                     from.address.zone, flavour);
        if (fs::exists(flow) && !fs::exists(BusyFlagPath(flow)))
          Send(flow, to, copies, carried);
      }
    }
  }
  return carried;
}

}  // namespace murivane::mailer
