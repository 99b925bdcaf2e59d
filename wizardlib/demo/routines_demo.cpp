// finora-routines-demo: runs the shared routines on real files in the prefix and the
// temporary folder that the environment names, and prints what each did. Exits with 1
// when a result is not what it should be.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/core/regional_settings.h"
#include "platform/core/value.h"
#include "platform/os/settings_store.h"
#include "platform/os/site_settings.h"
#include "platform/table/record_table.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted_desktop.h"
#include "wizardlib/common/c_file.h"
#include "wizardlib/common/sub_routines.h"

namespace {

// Counts failed checks; main turns a nonzero count into exit code 1 after all sections have run.
int g_failures = 0;

// Records and prints a failure but lets the section go on, so one run reports every wrong result.
void Check(bool ok, const std::string& what) {
  if (!ok) {
    ++g_failures;
    std::cout << "  !! " << what << " is wrong\n";
  }
}

// Shows CR and LF as two-character escapes, so filled messages can be compared by eye on one
// output line.
std::string Visible(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ReadBack(const std::string& path) {
  // Binary mode, so the bytes compared are exactly those written, with no line-ending translation.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Templates() {
  std::cout << "== Templates\n";
  // Value 0 is an int32_t and value 1 is text; both go in verbatim, so %1 becomes 17 and %2
  // becomes pubkey.
  const std::string sql = wizard::FillTemplate(
      "select top 1 id from koradmin..bankkey where id = %1 and %2 is not null",
      platform::Value::Array{int32_t{17}, "pubkey"});
  std::cout << "FillTemplate: " << sql << "\n";
  Check(sql == "select top 1 id from koradmin..bankkey where id = 17 and pubkey is not null",
        "FillTemplate");
  const std::string msg = wizard::FillMessage(
      "msg_download_keys", "Nøkler for %1 lastet ned.\\nLagret i %2", "Ola AS", "");
  std::cout << "FillMessage:  " << Visible(msg) << "\n";
  Check(msg == "Nøkler for Ola AS lastet ned.\rLagret i %2", "FillMessage");
  const std::string label = wizard::TextBetween("https://kor24.example.no/api/public/", "//", ".");
  std::cout << "TextBetween:  \"" << label << "\"\n";
  Check(label == "kor24", "TextBetween");
}

void Numbers() {
  std::cout << "== Numbers read the Norwegian way\n";
  const platform::RegionalSettings no = platform::RegionalSettings::Norwegian();
  const struct {
    std::string text;
    int64_t raw;
  } cases[] = {{"1\u00A0234,56", 12345600}, {" 0,5 ", 5000}, {"tolv", 0}, {"", 0}, {"12.5", 0}};
  for (const auto& c : cases) {
    const platform::Currency cur = wizard::SafeCur(platform::Value(c.text), no);
    std::cout << "SafeCur(\"" << c.text << "\") = " << cur.ToText(",") << "\n";
    Check(cur.Raw() == c.raw, "SafeCur of " + c.text);
  }
  // Whole numbers round a half to even, so "2,5" gives 2 and "3,5" gives 4. 40000 is beyond
  // int16_t's 32767 and gives 0.
  std::cout << "SafeInt(2,5) = " << wizard::SafeInt(platform::Value("2,5"), no)
            << "   SafeInt(3,5) = " << wizard::SafeInt(platform::Value("3,5"), no)
            << "   SafeInt(40000) = " << wizard::SafeInt(platform::Value(40000.0), no) << "\n";
  Check(wizard::SafeInt(platform::Value("2,5"), no) == 2 &&
            wizard::SafeInt(platform::Value(40000.0), no) == 0,
        "SafeInt");
}

// A layout written to a file through cFile and read back into a table.
void TableThroughAFile() {
  std::cout << "== Record table through a file\n";
  platform::RecordTable layout;
  // The cells hold a tab, a line-break mark, quotes and non-ASCII letters, so the round trip
  // through TableText and the file must keep each byte.
  const std::vector<std::vector<std::string>> rows = {{"name", "label"},
                                                      {"localfilepath", "Fil:\tvelg\\nen fil"},
                                                      {"caption", "Oppsett \"Nets\" – æøå"}};
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      layout.TextArray(static_cast<int32_t>(c + 1), static_cast<int32_t>(r + 1), rows[r][c]);
    }
  }
  // TempFolder ends in "/", so the file name is appended directly.
  const std::string path = wizard::TempFolder() + "layout.txt";
  const std::string text = layout.TableText();
  wizard::cFile file;
  Check(file.OpenFile(path, false, false, true), "cFile.OpenFile of the layout");
  file.WriteBinary(std::vector<uint8_t>(text.begin(), text.end()));
  file.Closefile();

  platform::RecordTable back;
  back.TableText(ReadBack(path));
  std::cout << "wrote " << layout.ColumnCount() << " x " << layout.RowCount() << " table to "
            << path << " (" << text.size()
            << " bytes); read back equal: " << (back == layout ? "yes" : "no") << "\n";
  Check(back == layout, "the table read back");
  // LabelText of localfilepath turns the mark in its label into CR, and the missing key gives the
  // default "standard".
  std::cout << "FindKeyRow(name, localfilepath) = "
            << wizard::FindKeyRow("name", "localfilepath", back)
            << "   LabelText(localfilepath) = \""
            << Visible(wizard::LabelText("localfilepath", back, "")) << "\""
            << "   LabelText(missing) = \"" << wizard::LabelText("missing", back, "standard")
            << "\"\n";

  try {
    platform::RecordTable bad;
    // This text is expected to raise ComError; if it is accepted, the Check below records a
    // failure.
    bad.TableText("RecordTable 2 1\nonly one cell\n");
    Check(false, "refusing a malformed table text");
  } catch (const platform::ComError& e) {
    std::cout << "a malformed table text is refused: " << e.Description() << "\n";
  }
}

void TempFilesAndDocuments() {
  std::cout << "== Temporary files and a saved document\n";
  std::cout << "TempFolder() = " << wizard::TempFolder() << "\n";
  const std::string pub = wizard::TempFileName("pubKey");
  const std::string merge = wizard::TempFileName("kMerge");
  std::cout << "TempFileName(pubKey) = " << pub << "\nTempFileName(kMerge) = " << merge << "\n";
  // Both names come from the prefixes' first three characters. The check asks for two distinct,
  // non-empty paths and for the first to exist already.
  Check(!pub.empty() && !merge.empty() && pub != merge && wizard::PathExists(pub), "TempFileName");

  // Saving over an older, longer copy leaves exactly the new document.
  const std::string pdf = wizard::TempFolder() + "NetsDirekteremittering.pdf";
  // A longer file is written first, so the read-back check also proves that saving cut off the old
  // content instead of overwriting only its start.
  std::ofstream(pdf) << "an older and much longer copy of the document";
  const std::string document = "%PDF-1.4\n% demo document\n%%EOF\n";
  wizard::cFile file;
  const bool opened = file.OpenFile(pdf, false, false, true);
  file.WriteBinary(std::vector<uint8_t>(document.begin(), document.end()));
  file.Closefile();
  std::cout << "cFile saved " << document.size() << " bytes to " << wizard::PathPart(pdf, true)
            << " in " << wizard::FolderOf(pdf)
            << "; file holds exactly them: " << (ReadBack(pdf) == document ? "yes" : "no") << "\n";
  Check(opened && ReadBack(pdf) == document, "cFile");
}

void Settings() {
  std::cout << "== Per-user settings\n";
  const platform::os::SettingsStore store = platform::os::SettingsStore::ForCurrentUser();
  Check(platform::os::SaveSetting("korAllDocs", "settings", "useremail", "ola.nordmann@example.no"),
        "SaveSetting");
  Check(platform::os::SaveSetting("kFinoraComReg", "wsize", "width", "9000"), "SaveSetting");
  std::cout << "saved to " << store.Path() << ":\n" << ReadBack(store.Path());
  // The names are given in other letter cases than when saved; the result is printed, not checked.
  std::cout << "GetSetting(korAllDocs, settings, useremail) = "
            << platform::os::GetSetting("korallDOCS", "Settings", "UserEmail") << "\n";

  auto desktop = std::make_shared<platform::ui::ScriptedDesktop>();
  // Installs the scripted desktop for this scope, so CenterForm reads its screen size.
  platform::ui::ScopedDesktop scope(desktop);
  platform::ui::Form form("frmRemitDash");
  form.Move(0, 0, 6000, 4000);
  wizard::CenterForm(form);
  std::cout << "CenterForm on a " << desktop->ScreenWidth() << " x " << desktop->ScreenHeight()
            << " twip screen: left " << form.Left() << ", top " << form.Top() << "\n";
  // Applies the width 9000 saved above. The check expects height to stay at the 4000 set by Move,
  // since nothing above saves one.
  wizard::RestoreWindowPlacement(form, "kFinoraComReg");
  std::cout << "RestoreWindowPlacement: left " << form.Left() << ", top " << form.Top()
            << ", width " << form.Width() << ", height " << form.Height() << "\n";
  Check(form.Width() == 9000 && form.Height() == 4000, "RestoreWindowPlacement");
}

}  // namespace

int main() {
  // Without a prefix the per-user settings have nowhere to go, so the demo stops with 2, apart
  // from the 1 used for wrong results.
  if (platform::os::Prefix().empty()) {
    std::cerr << "finora-routines-demo: set FINORA_PREFIX to a folder for the per-user settings\n";
    return 2;
  }
  std::cout << "prefix: " << platform::os::Prefix() << "\n";
  // A ComError in any section ends the run at once with 1, and the remaining sections are skipped.
  try {
    Templates();
    Numbers();
    TableThroughAFile();
    TempFilesAndDocuments();
    Settings();
  } catch (const platform::ComError& e) {
    std::cout << "error " << e.Number() << ": " << e.Description() << "\n";
    return 1;
  }
  std::cout << (g_failures == 0 ? "all routines did what they should\n"
                                : "some routines went wrong\n");
  return g_failures == 0 ? 0 : 1;
}
