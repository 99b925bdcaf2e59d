/*
 * Builds a one-page A4 PDF key letter for a row of koradmin..bankkey. Read checks the view right
 * and prefers the pending public key over the active one. From that key it derives the
 * fingerprint, bit count and exponent, then adds agreement, company and today's date. Lines turns
 * that content into the page's text, and Pdf draws those lines through cairo with FreeType faces
 * read straight from font files. Write chains Read, Pdf and a whole-file write, turning each
 * failure into an Outcome. One FreeType library is made on first use and kept for the life of the
 * process.
 */
#include "wizardlib/remitdash/key_letter.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "platform/core/com_error.h"
#include "platform/crypto/key_fingerprint.h"
#include "platform/hostapi/host_session_proxy.h"
#include "platform/os/clock.h"
#include "platform/os/file_system.h"
#include "wizardlib/remitdash/agreement_guard.h"

namespace wizard {

namespace hostapi = platform::hostapi;
using platform::Value;

namespace {

// The fonts by their files (fonts-dejavu-core), read by FreeType itself: they show æ, ø
// and å, and no font search runs in the host's process.
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFont = "DejaVuSans.ttf";
constexpr const char* kBoldFont = "DejaVuSans-Bold.ttf";
constexpr const char* kMonoFont = "DejaVuSansMono.ttf";
// A4 in points.
constexpr double kPageWidth = 595.0;
constexpr double kPageHeight = 842.0;
// Used both as the left edge of every line and as the base of the first baseline (kMargin + 20).
constexpr double kMargin = 64.0;

// "3F:A0:..." as groups of two hex digits, sixteen to a line.
std::vector<std::string> FingerprintLines(const std::string& fingerprint) {
  std::vector<std::string> lines;
  std::string line;
  int groups = 0;
  // The condition equals i < size, and each step of three skips two hex digits and a colon. For
  // "3F:A0:1B" (size 8), i takes 0, 3 and 6, giving "3F", "A0" and "1B". A 32-byte SHA-256
  // fingerprint gives two lines of 16 groups, and an empty one gives no lines.
  for (size_t i = 0; i + 1 < fingerprint.size() + 1; i += 3) {
    // A full line is pushed only when a 17th group arrives, so the last line, full or partial, is
    // pushed after the loop.
    if (groups == 16) {
      lines.push_back(line);
      line.clear();
      groups = 0;
    }
    line += (groups ? " " : "") + fingerprint.substr(i, 2);
    ++groups;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// cairo's write callback: closure is the std::string given to cairo_pdf_surface_create_for_stream,
// and it always reports success, so a failing status can only come from cairo itself.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The function-local static is made once, even across threads; if FreeType cannot start it stays
// nullptr, and every FontFace call then throws.
FT_Library FontLibrary() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) made = nullptr;
    return made;
  }();
  return library;
}

// A font face of the file, freed with the face cairo makes of it; raises when it cannot be read.
cairo_font_face_t* FontFace(const char* file) {
  // Only the key's address matters to cairo, so one static key serves every face made here.
  static cairo_user_data_key_t kFaceKey;
  FT_Face face = nullptr;
  const std::string path = std::string(kFontFolder) + file;
  if (!FontLibrary() || FT_New_Face(FontLibrary(), path.c_str(), 0, &face) != 0)
    throw platform::ComError(platform::kErrFileNotFound, "The font " + path + " cannot be read");
  // cairo does not free the FT_Face itself; the user data attached next makes cairo call
  // FT_Done_Face when it destroys this font face.
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_set_user_data(font, &kFaceKey, face,
                                    [](void* owned) { FT_Done_Face(static_cast<FT_Face>(owned)); }) !=
      CAIRO_STATUS_SUCCESS) {
    // When attaching the destructor failed, cairo will not free the FreeType face, so both are
    // released here before raising.
    cairo_font_face_destroy(font);
    FT_Done_Face(face);
    throw platform::ComError(platform::kErrInvalidProcedureCall, "cairo took no font face");
  }
  return font;
}

}  // namespace

KeyLetter::KeyLetter(platform::ObjectRef session) : m_session(std::move(session)) {}

Outcome<Ending, KeyLetter::Content> KeyLetter::Read(int32_t id) const {
  using Result = Outcome<Ending, Content>;
  // The right is checked before the id, so a user without the view right is told that even for id
  // 0.
  if (Outcome<> allowed = CheckRight(m_session, hostapi::Right::kView); !allowed.Done())
    return Result::EndedAs(allowed);
  if (id <= 0) return Result::Ended(Ending::kNothingToDo);
  const hostapi::HostDbProxy db = hostapi::SessionProxy(hostapi::Required(m_session)).db();
  // Reads one column of the row by id, with the id bound as a parameter and the column name
  // spliced into the text. A missing row or NULL comes back as the default empty text.
  auto column = [&](const char* name) {
    return db
        .getsql(std::string("select ") + name + " as it from koradmin..bankkey where id = ?", "it",
                Value(""), {Value(id)})
        .ToText();
  };
  Content content;
  // The pending flag is taken before the fallback, so it tells which of the two columns the letter
  // describes.
  std::string pem = column("pendingpublic");
  content.pending = !pem.empty();
  if (pem.empty()) pem = column("keypublic");
  // Any ComError from an empty key, the fingerprint or the RSA parse becomes kRefused with kNoKey,
  // with the row id in the detail.
  try {
    if (pem.empty()) throw platform::ComError(platform::kErrInvalidData, "no public key");
    content.fingerprint = platform::crypto::PublicKeyFingerprint(pem);
    const platform::crypto::RsaNumbers numbers = platform::crypto::RsaPublicKeyNumbers(pem);
    content.bits = numbers.bits;
    content.exponent = numbers.exponent;
  } catch (const platform::ComError& e) {
    return Result::Ended(Ending::kRefused, kNoKey,
                         "koradmin..bankkey row " + std::to_string(id) + ": " + e.Description());
  }
  content.agreement = column("name");
  content.customer_id = column("kundeid");
  // Company name and organisation number come from the first row of y..bedrift, with no link to
  // the key row.
  content.company = db.getsql("select top 1 navn as it from y..bedrift", "it", Value("")).ToText();
  content.orgnr = db.getsql("select top 1 orgnr as it from y..bedrift", "it", Value("")).ToText();
  const platform::Date today = platform::os::LocalNow();
  // "dd.mm.yyyy" needs 11 bytes with its terminator; snprintf truncates rather than overruns if a
  // field is wider.
  char date[16];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", today.Day(), today.Month(), today.Year());
  content.date = date;
  return Result::Success(std::move(content));
}

std::vector<std::string> KeyLetter::Lines(const Content& content) {
  std::vector<std::string> lines{
      "Nøkkelbrev for kommunikasjon med Nets",
      "",
      "Firma: " + content.company,
      "Organisasjonsnummer: " + content.orgnr,
      "Kommunikasjonsavtale: " + content.agreement,
      "Kunde-id hos Nets: " + content.customer_id,
      std::string("Nøkkel: ") +
          (content.pending ? "ny nøkkel som venter på aktivering hos Nets" : "nøkkelen i bruk"),
      "Nøkkellengde: " + std::to_string(content.bits) + " biter, offentlig eksponent " +
          content.exponent,
      "",
      "SHA-256-fingeravtrykk av den offentlige nøkkelen:",
  };
  // Pdf finds these lines again by comparing text, so they are added unchanged.
  for (const std::string& line : FingerprintLines(content.fingerprint)) lines.push_back(line);
  lines.insert(lines.end(),
               {"", "Dato: " + content.date, "",
                "Vi bekrefter at den offentlige nøkkelen med dette fingeravtrykket er vår.",
                "Sammenlign fingeravtrykket med nøkkelfilen dere har mottatt fra oss.", "", "",
                "Sted: ______________________________",
                "Dato: ______________________________", "",
                "Underskrift: ________________________________________"});
  return lines;
}

std::string KeyLetter::Pdf(const Content& content) {
  std::string pdf;
  // The first face is made outside the try: if it throws, nothing has been made yet that needs
  // freeing.
  cairo_font_face_t* fonts[] = {FontFace(kBoldFont), nullptr, nullptr};
  try {
    fonts[1] = FontFace(kFont);
    fonts[2] = FontFace(kMonoFont);
  } catch (...) {
    for (cairo_font_face_t* font : fonts)
      if (font) cairo_font_face_destroy(font);
    throw;
  }
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(&Append, &pdf, kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(surface);
  const std::vector<std::string> lines = Lines(content);
  const std::vector<std::string> fingerprint = FingerprintLines(content.fingerprint);
  double y = kMargin + 20;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool title = i == 0;
    // A line is set in monospace when its text equals any fingerprint line.
    const bool mono = std::find(fingerprint.begin(), fingerprint.end(), lines[i]) !=
                      fingerprint.end();
    cairo_set_font_face(cr, title ? fonts[0] : mono ? fonts[2] : fonts[1]);
    cairo_set_font_size(cr, title ? 18 : mono ? 13 : 11);
    cairo_move_to(cr, kMargin, y);
    cairo_show_text(cr, lines[i].c_str());
    y += title ? 30 : mono ? 20 : 18;
  }
  // The order matters: the page is emitted, the context released, and finishing the surface
  // flushes the whole PDF into pdf through Append; the status is read before the surface is
  // destroyed.
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // The faces are released only after cairo is done drawing with them; each one frees its FreeType
  // face through the attached user data.
  for (cairo_font_face_t* font : fonts) cairo_font_face_destroy(font);
  // The error is raised only after every cairo and font resource has been released.
  if (status != CAIRO_STATUS_SUCCESS)
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             std::string("cairo: ") + cairo_status_to_string(status));
  return pdf;
}

Outcome<> KeyLetter::Write(int32_t id, std::string_view path) const {
  // An empty path ends before Read, so no right check or database access happens.
  if (path.empty()) return Outcome<>::Ended(Ending::kNothingToDo);
  const Outcome<Ending, Content> content = Read(id);
  if (!content.Done()) return Outcome<>::EndedAs(content);
  std::string pdf;
  try {
    // Font and cairo exceptions become kFailed with the user text kNotWritten and the exception's
    // description as detail.
    pdf = Pdf(content.Value());
  } catch (const std::exception& e) {
    return Outcome<>::Ended(Ending::kFailed, kNotWritten, platform::Trap(e).description);
  }
  const std::string file(path);
  // A non-zero result is taken as an errno value, which strerror turns into the detail; the file
  // mode is 0644.
  if (const int failure = platform::os::WriteFileWhole(file, pdf, 0644); failure != 0)
    return Outcome<>::Ended(Ending::kFailed, kNotWritten, file + ": " + std::strerror(failure));
  return Outcome<>::Success();
}

}  // namespace wizard
