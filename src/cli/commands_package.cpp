/*
 * Prints how a package file was parsed, section by section, followed by the problems found in it.
 * One string gathers the report: each call of Describe takes it by move, appends a section and
 * hands it back. The problems of the install check and the removal check are merged and shown
 * last, as one warning.
 */
#include <string>
#include <type_traits>

#include "cli/cli.h"
#include "package/package.h"
#include "platform/error.h"

namespace orvane::cli {
namespace {

// A text of the package on its line of the report.
std::string OnLine(std::string_view text) { return Printable(text, Shown::Line); }

// The report of a long package goes out as it is made, in whole lines, rather than
// held whole beside the package.
void WriteOutLong(std::string& out) {
  // Runs between lines only, because WriteOut judges the encoding of each piece by itself and a
  // cut inside a character would spoil it.
  if (out.size() < (std::size_t{1} << 20)) return;
  WriteOut(out);
  out.clear();
}

// After a long section the returned string holds only the text not yet written, so the caller must
// carry on with it and write it at the end.
template <typename Line>
std::string Describe(const std::vector<Line>& lines, std::string_view section,
                     std::string out = {}) {
  out += "[" + std::string(section) + "]\n";
  if (lines.empty()) out += "  (no lines)\n";
  for (const auto& line : lines) {
    if constexpr (std::is_same_v<Line, EditLine>) {
      out += "  " + OnLine(line.KeyText()) + "=" + OnLine(line.value);
      out += "    <" + std::string(EditKindName(line.kind)) + ">";
    } else {
      out += "  " + OnLine(line.key) + "=" + OnLine(line.value);
    }
    out += "\n";
    WriteOutLong(out);
  }
  return out;
}

}  // namespace

void RegisterPackageCommands(CLI::App& app, Context& context) {
  // Static because the option and the callback use it during parsing, after this function has
  // returned.
  static std::string file;
  CLI::App* package = app.add_subcommand("package", "Package definition files");
  package->require_subcommand(1);
  CLI::App* check = package->add_subcommand(
      "check", "Print how the tool reads a package file and what is wrong with it");
  check->add_option("FILE", file, "The package file (used as given)")->required();
  check->callback([&context] {
    const Path path = PathFromBytes(file);
    if (!FileExists(path)) throw Error::OnPath("Cannot read", path, "no such file");
    const Package p = LoadPackage(path);
    std::string out;
    out += "[Patch]\n";
    if (p.patch.empty()) out += "  (no lines)\n";
    for (const auto& line : p.patch) {
      out += "  " + OnLine(line.key) + "=" + OnLine(line.value);
      if (const auto& entry = line.entry) {
        out += "    <patch " + OnLine(entry->sourceAsset) + " -> " + OnLine(entry->resultAsset) +
               (entry->compressionFlag == 1 ? ", -lzo" : "") + ">";
      }
      out += "\n";
    }
    out = Describe(p.files, "Files", std::move(out));
    out = Describe(p.ini, "ini", std::move(out));
    if (!p.createSection.empty()) out += "  CreateSection=" + OnLine(p.createSection) + "\n";
    if (!p.addId.empty()) out += "  AddID=" + OnLine(p.addId) + "\n";
    for (const auto& language : p.languages) {
      out = Describe(language.lines, language.code, std::move(out));
      // Shown only when the counts differ: 5 lines of which the numbered list holds 3 give
      // "removal reads 3 numbered lines here".
      if (language.numberedList.size() != language.lines.size()) {
        out += "  (removal reads " + std::to_string(language.numberedList.size()) +
               " numbered lines here)\n";
      }
    }
    out += "[Description]\n";
    for (const auto& line : p.description) out += "  " + OnLine(line) + "\n";

    auto problems = CheckForInstall(p);
    // Both checks may report the same thing. A problem is dropped only when section, key and text
    // all match one already listed, and the install problems keep their place in front.
    for (auto& problem : CheckForRemoval(p)) {
      bool known = false;
      for (const auto& q : problems) {
        known = known ||
                (q.section == problem.section && q.key == problem.key && q.what == problem.what);
      }
      if (!known) problems.push_back(std::move(problem));
    }
    WriteOut(out);
    if (!problems.empty()) {
      context.host.ShowMessage(DescribeProblems(path, problems), kAppTitle, Icon::Warning);
    }
    context.FinishAction();
  });
}

}  // namespace orvane::cli
