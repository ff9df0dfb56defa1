// Builds a complete, invented game folder for trying the manager out:
//
//   orvane-demo GAME_FOLDER DECOMPRESS_TOOL BSPATCH BSDIFF
//
// The main archive and four localized archives, a few assets, the two tools in
// dlc/tools and sample packages with previews in dlc/toinstall that between them
// use every kind of package line. GAME_FOLDER must not exist yet, or be empty.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/codec.h"
#include "base/bytes.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace {

using orvane::Path;

// Expects LF line ends only: a "\r\n" already in the text would come out as "\r\r\n". So each text
// is converted once, just before it is written or packed.
std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

void MakeFolders(const Path& path) { std::filesystem::create_directories(path); }

// Makes the parent folders first, so Build can name nested paths without preparing them.
void Write(const Path& path, std::string_view bytes) {
  MakeFolders(path.parent_path());
  orvane::WriteFile(path, bytes);
}

// A container archive of members (base name, ini text with LF line ends).
void WriteArchive(const Path& path, std::vector<orvane::PackMember> members) {
  for (auto& m : members) m.data = Crlf(m.data);
  // The header is the member count in four bytes. It must be taken before members is moved from in
  // the next statement.
  const std::string header = orvane::LittleEndian32(static_cast<std::uint32_t>(members.size()));
  const std::string plain =
      orvane::JoinPlainArchive(header, std::move(members), orvane::kDefaultEntryPathPrefix, {});
  Write(path, orvane::CompressBytes(plain, 9, true, true, path));
}

// Invented binary asset bytes: a small tag and a deterministic body.
std::string Asset(std::string_view tag, std::size_t size, std::uint32_t seed) {
  // The head is "ORVA", the tag and a NUL: 10 bytes for "vessa". The body depends only on the
  // seed, so each run builds the same asset.
  std::string out = "ORVA";
  out += tag;
  out.push_back('\0');
  // A xorshift state of zero would stay zero and fill the body with one byte; the seeds 1 to 11
  // used below all start it nonzero.
  std::uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Runs of repeated bytes make it look like the data of a real asset.
    out.append(1 + (x & 7), static_cast<char>(x >> 24));
  }
  // Runs are 1 to 8 bytes long, so the last may overshoot by up to 7; this cuts it to the exact
  // size.
  out.resize(size);
  return out;
}

// Draws text, so the QGuiApplication must exist before the call. Any shape other than 0 or 1 gives
// the skyline.
std::string Jpeg(const QColor& from, const QColor& to, const QString& title,
                 const QString& subtitle, int shape) {
  QImage image(960, 540, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 960, 540);
  sky.setColorAt(0, from);
  sky.setColorAt(1, to);
  // A new QImage holds undefined pixels; this fill covers the whole picture before anything is
  // blended over it.
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 40));
  for (int i = 0; i < 6; ++i) p.drawEllipse(QPointF(120 + i * 150, 420 - (i % 3) * 60), 90, 90);
  p.setBrush(QColor(0, 0, 0, 120));
  // All parts go into one path, whose default odd-even fill would leave a hole where two overlap.
  // The shapes below therefore only touch or keep a gap: the fighter's arm ends at x 640, where
  // the body begins.
  QPainterPath figure;
  if (shape == 0) {  // a fighter's outline
    figure.addEllipse(QPointF(700, 170), 45, 45);
    figure.addRoundedRect(QRectF(640, 220, 120, 200), 30, 30);
    figure.addRoundedRect(QRectF(600, 230, 40, 150), 18, 18);
    figure.addRoundedRect(QRectF(760, 230, 40, 150), 18, 18);
  } else if (shape == 1) {  // costume swatches
    for (int i = 0; i < 3; ++i) figure.addRoundedRect(QRectF(560 + i * 120, 150, 100, 260), 20, 20);
  } else {  // a stage skyline
    // The remainder gives uneven roofs without random numbers: i = 4 gives 148 % 120 = 28, so that
    // tower's top is at y = 232.
    for (int i = 0; i < 8; ++i) figure.addRect(QRectF(480 + i * 58, 260 - (i * 37 % 120), 50, 300));
  }
  p.drawPath(figure);
  p.setPen(Qt::white);
  QFont big("DejaVu Sans", 44, QFont::Bold);
  p.setFont(big);
  p.drawText(QRectF(48, 60, 860, 80), Qt::AlignLeft | Qt::AlignVCenter, title);
  QFont small("DejaVu Sans", 22);
  p.setFont(small);
  p.drawText(QRectF(50, 140, 860, 50), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
  // Painting has to end before the image is read for encoding.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Saving also fails when Qt has no JPEG writer, which comes as an image format plugin.
  if (!image.save(&buffer, "JPG", 85)) throw orvane::Error("Cannot encode a JPEG preview.");
  return bytes.toStdString();
}

// Returns the patch that turns oldBytes into newBytes. The tool works on files, so both are
// written to scratch, and the patch is read back before the folder goes. All of scratch is
// deleted: it must hold nothing else.
std::string Bsdiff(const std::string& bsdiff, const Path& scratch, const std::string& oldBytes,
                   const std::string& newBytes) {
  MakeFolders(scratch);
  const Path oldFile = scratch / "old", newFile = scratch / "new", patch = scratch / "patch";
  Write(oldFile, oldBytes);
  Write(newFile, newBytes);
  // Waits for the tool to end. The arguments go as a list, so a path with blanks stays whole. A
  // tool that cannot start or crashes gives a negative code, which the test below catches too.
  const int code =
      QProcess::execute(QString::fromStdString(bsdiff), {QString::fromStdString(oldFile.string()),
                                                         QString::fromStdString(newFile.string()),
                                                         QString::fromStdString(patch.string())});
  if (code != 0) throw orvane::Error("bsdiff failed (" + bsdiff + ").");
  std::string out = orvane::ReadFile(patch);
  std::filesystem::remove_all(scratch);
  return out;
}

void CopyTool(const Path& from, const Path& to) {
  MakeFolders(to.parent_path());
  orvane::CopyFileTo(from, to);
  // Adds the execute bits and keeps the other permissions, so the copy can be run whatever the
  // copying did with them.
  std::filesystem::permissions(to,
                               std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
}

// The sample packages below name these sections and keys, such as Roster.Fighters and Announcer,
// so a name changed here must change there too. Repeated keys such as Fighter form lists.
const char* const kMk9Game = R"([DefaultPlayer]
Name=Player

[Player.DownloadContentID]
Vessa=1000
Vessa_Tidecaller=1002
Korrin=2000
Korrin_Ironclad=2002
Korrin_Nightwatch=2003
Maelis=3000
Thornback=4000

[Roster.Fighters]
Fighter=Vessa
Fighter=Korrin
Fighter=Maelis
Fighter=Thornback

[Fighter.Vessa]
DisplayName=Vessa
Health=1000

[Arena.List]
Arena=Glasswater Docks
Arena=Hollow Spire

[Announcer]
Voice=announcer_default
Volume=80
)";

const char* const kEngine = R"([Core.System]
Paths=..\DemoGame\Content
SavePath=..\DemoGame\Save

[Engine.Engine]
bSmoothFrameRate=TRUE
MaxSmoothedFrameRate=60
)";

const char* const kInput = R"([Engine.PlayerInput]
Bindings=(Name="Jump",Command="Up")
Bindings=(Name="Duck",Command="Down")
)";

// The code serves twice: as the extension of the language's archive ("coalesced.eng") and as the
// section name in packages ("[eng]").
struct Language {
  const char* code;
  const char* fighters;
  const char* arenas;
};

const Language kLanguages[] = {
    {"eng", "Fighters", "Arenas"},
    {"fra", "Combattants", "Arenes"},
    {"por", "Lutadores", "Arenas"},
    {"spa", "Luchadores", "Escenarios"},
};

// Only the menu words differ between languages; names.ini is the same in each. Line ends stay LF
// here, since WriteArchive converts them.
std::vector<orvane::PackMember> LanguageMembers(const Language& l) {
  return {
      {"menus.ini", std::string("[Menu.Main]\nTitle=Demo Game\nFighters=") + l.fighters +
                        "\nArenas=" + l.arenas + "\n"},
      {"names.ini",
       "[Names]\nVessa=Vessa\nKorrin=Korrin\nMaelis=Maelis\nThornback=Thornback\n\n"
       "[Bio.Vessa]\nText=A tide-reader from the southern isles.\n"},
  };
}

// Package files use CRLF line ends, as the manager writes them.
const char* const kRevenant = R"([Patch]
line1=fighters\revenant_base.pak|fighters\revenant_ashen.pak|1

[Files]
line1=fighters\revenant_ashen_tex.pak
line2=ui\portrait_revenant.pak

[ini]
line1=mk9game.ini|Roster.Fighters|Fighter|AshenRevenant
line2=mk9game.ini|Fighter.AshenRevenant|DisplayName|Ashen Revenant|1
line3=mk9game.ini|Fighter.AshenRevenant|Health|1100|1
CreateSection=Roster.Fighters|Fighter.AshenRevenant
AddID=AshenRevenant|AshenRevenant_Cinder

[eng]
line1=names.ini|Names|AshenRevenant|Ashen Revenant|1
line2=names.ini|Bio.AshenRevenant|Text|Risen from the cinders of the old keep.|Names|2

[fra]
line1=names.ini|Names|AshenRevenant|Revenant Cendre|1
line2=names.ini|Bio.AshenRevenant|Text|Revenu des cendres du vieux donjon.|Names|2

[Description]
line1=Ashen Revenant\nA new fighter with a cinder costume.
line2=Patches the fighter model, adds a portrait and two content IDs.
)";

// In these raw strings the "\n" inside a description stays a backslash and an n; Crlf changes only
// real line ends. Each path under [Files] needs a file of that path in dlc/toinstall, which Build
// writes.
const char* const kCostumes = R"([Files]
line1=costumes\vessa_frost.pak
line2=costumes\korrin_frost.pak

[ini]
line1=mk9game.ini|Fighter.Vessa|Costume|Frost
line2=mk9game.ini|Fighter.Vessa|Costume|Tidecaller
AddID=Vessa_Frost|Korrin_Frost

[eng]
line1=menus.ini|Menu.Costumes|Frost|Frost Pack|1
[por]
line1=menus.ini|Menu.Costumes|Frost|Pacote Gelo|1
[spa]
line1=menus.ini|Menu.Costumes|Frost|Paquete Escarcha|1

[Description]
line1=Frost Costume Pack
line2=Winter costumes for Vessa and Korrin.\nEach costume gets its own content ID.
)";

// Source and target of the patch are the same file, unlike the Ashen Revenant's, which makes a new
// one. Both cases are thus in the demo.
const char* const kArena = R"([Patch]
line1=arenas\glasswater.pak|arenas\glasswater.pak

[ini]
line1=mk9game.ini|Arena.List|Arena|Glasswater Docks at Dusk
line2=mk9game.ini|Announcer|Volume|90|1

[spa]
line1=menus.ini|Menu.Arenas|Glasswater|Muelles al Atardecer|1

[Description]
line1=Glasswater Docks at Dusk\nThe docks arena relit for the evening.
line2=Replaces the arena's lighting in place.
)";

// The one sample without a picture, so the manager's handling of a missing preview can be seen.
const char* const kAnnouncer = R"([Files]
line1=audio\announcer_gravel.pak

[ini]
line1=mk9game.ini|Announcer|Voice|announcer_gravel|1

[Description]
line1=Gravel Announcer
line2=A rougher voice for the announcer.  No preview picture.
)";

// Throws on the first failure and leaves what it has written so far; main then refuses that folder
// until it is emptied.
void Build(const Path& root, const Path& decompress, const Path& bspatch,
           const std::string& bsdiff) {
  for (const char* folder :
       {"asset", "config", "localization", "dlc/toinstall", "dlc/installed", "dlc/tools"}) {
    MakeFolders(root / folder);
  }
  WriteArchive(root / "config" / "coalesced.ini",
               {{"DemoEngine.ini", kEngine}, {"mk9game.ini", kMk9Game}, {"DemoInput.ini", kInput}});
  for (const auto& l : kLanguages) {
    WriteArchive(root / "localization" / (std::string("coalesced.") + l.code), LanguageMembers(l));
  }

  const std::string revenantBase = Asset("revenant", 24 * 1024, 1);
  std::string revenantAshen = revenantBase;
  // Flips bits in 25 bytes, from 512 on and so past the head; XOR with a nonzero value changes
  // each one. With the 10 bytes added below, the new file differs in content and length.
  for (std::size_t i = 512; i < revenantAshen.size(); i += 977) revenantAshen[i] ^= 0x5A;
  revenantAshen += "ashen trim";
  const std::string glasswater = Asset("glasswater", 32 * 1024, 2);
  std::string glasswaterDusk = glasswater;
  // Overwrites 106 single bytes and keeps the length, which suits a patch applied in place.
  for (std::size_t i = 100; i < glasswaterDusk.size(); i += 311) glasswaterDusk[i] = '\x7f';

  const Path assets = root / "asset";
  // These two must be the very bytes the patches below are made from, since a bsdiff patch fits
  // only its exact old file.
  Write(assets / "fighters" / "revenant_base.pak", revenantBase);
  Write(assets / "arenas" / "glasswater.pak", glasswater);
  Write(assets / "fighters" / "vessa.pak", Asset("vessa", 8 * 1024, 3));
  Write(assets / "audio" / "announcer_default.pak", Asset("announcer", 4 * 1024, 4));
  Write(assets / "ui" / "portrait_vessa.pak", Asset("portrait_vessa", 2 * 1024, 10));
  Write(assets / "costumes" / "vessa_default.pak", Asset("vessa_default", 3 * 1024, 11));

  CopyTool(decompress, root / "dlc" / "tools" / "decompress.exe");
  CopyTool(bspatch, root / "dlc" / "tools" / "bspatch.exe");

  const Path pending = root / "dlc" / "toinstall";
  // Kept outside toinstall, so the working files never lie among the packages. Each Bsdiff call
  // removes it again.
  const Path scratch = root / "dlc" / "demo-scratch";
  // A patch is named after the target in its [Patch] line plus ".diff", not after the source.
  Write(pending / "fighters" / "revenant_ashen.pak.diff",
        Bsdiff(bsdiff, scratch, revenantBase, revenantAshen));
  Write(pending / "arenas" / "glasswater.pak.diff",
        Bsdiff(bsdiff, scratch, glasswater, glasswaterDusk));
  Write(pending / "fighters" / "revenant_ashen_tex.pak", Asset("revenant_tex", 6 * 1024, 5));
  Write(pending / "ui" / "portrait_revenant.pak", Asset("portrait", 2 * 1024, 6));
  Write(pending / "costumes" / "vessa_frost.pak", Asset("vessa_frost", 3 * 1024, 7));
  Write(pending / "costumes" / "korrin_frost.pak", Asset("korrin_frost", 3 * 1024, 8));
  Write(pending / "audio" / "announcer_gravel.pak", Asset("gravel", 4 * 1024, 9));

  Write(pending / "Ashen Revenant.ini", Crlf(kRevenant));
  // A preview has the package's full file name plus ".jpg", so renaming a package means renaming
  // both.
  Write(pending / "Ashen Revenant.ini.jpg",
        Jpeg(QColor(120, 30, 20), QColor(30, 10, 10), "Ashen Revenant", "New fighter", 0));
  Write(pending / "Frost Costume Pack.ini", Crlf(kCostumes));
  Write(pending / "Frost Costume Pack.ini.jpg",
        Jpeg(QColor(160, 210, 240), QColor(30, 60, 120), "Frost Costume Pack", "Two costumes", 1));
  Write(pending / "Glasswater Dusk.ini", Crlf(kArena));
  Write(pending / "Glasswater Dusk.ini.jpg",
        Jpeg(QColor(240, 150, 60), QColor(60, 30, 90), "Glasswater Docks", "Arena at dusk", 2));
  Write(pending / "Gravel Announcer.ini", Crlf(kAnnouncer));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: orvane-demo GAME_FOLDER DECOMPRESS_TOOL BSPATCH BSDIFF\n");
    return 2;
  }
  // Only pictures are drawn: no display needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Needed for fonts and text only; no event loop is run.
  QGuiApplication app(argc, argv);
  const Path root = std::filesystem::absolute(argv[1]);
  try {
    // Tested before anything is written; a missing folder and an empty one both pass.
    if (std::filesystem::exists(root) && !std::filesystem::is_empty(root)) {
      throw orvane::Error(root.string() +
                          " is not empty; the demo is built only into a new folder.");
    }
    // The first two tools are copied, so they must be paths to files. BSDIFF is only run, so a
    // bare name on the search path also works.
    Build(root, argv[2], argv[3], argv[4]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane-demo: %s\n", e.what());
    return 1;
  }
  std::printf("Demo game folder: %s\n", root.string().c_str());
  return 0;
}
