/*
 * Turns a form's pipe-separated filter string into Qt name filters and shows a Qt open or save
 * dialog built from a file dialog request, returning the chosen path. ReplaceQuestion passes the
 * file name on to the platform's wording.
 */
#include "frontend/qt/file_dialog.h"

#include <QFileDialog>

namespace frontend::qt {

QStringList NameFilters(const std::string& filter) {
  QStringList result;
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  // Parts come in description and pattern pairs; a last description without a pattern fails i + 1
  // < size and is skipped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) pattern = pattern.trimmed();
    const QString description = parts[i].trimmed();
    // "Pictures|*.png; *.jpg" gives the trimmed patterns "*.png" and "*.jpg" and shown "(*.png
    // *.jpg)".
    const QString shown = QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
    // Qt reads the patterns from the description's last brackets: ones that name them
    // already are not given twice.
    QString own = description.mid(description.lastIndexOf(QLatin1Char('(')));
    own.replace(QLatin1Char(';'), QLatin1Char(' '));
    // "Pictures (*.png;*.jpg)" with patterns "*.png;*.jpg" gives own "(*.png *.jpg)", equal to
    // shown, so it is kept; a description without brackets fails the ')' test and gets shown
    // added.
    if (description.endsWith(QLatin1Char(')')) && own.simplified() == shown)
      result << description;
    else
      result << QStringLiteral("%1 %2").arg(description, shown);
  }
  return result;
}

std::string ReplaceQuestion(const std::string& file_name) {
  return platform::ui::FileReplaceQuestion(file_name);
}

std::optional<std::string> ShowFileDialog(const platform::ui::FileDialogRequest& request,
                                          QFileDialog::Options options) {
  QFileDialog dialog;
  dialog.setOptions(dialog.options() | options);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // A save accepts a name not there yet; an open takes only an existing file.
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.title.empty()) dialog.setWindowTitle(QString::fromStdString(request.title));
  const QStringList filters = NameFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // The form counts its filters from 1.
    if (request.filter_index >= 1 && request.filter_index <= filters.size())
      dialog.selectNameFilter(filters[request.filter_index - 1]);
  }
  if (!request.initial_folder.empty())
    dialog.setDirectory(QString::fromStdString(request.initial_folder));
  if (!request.file_name.empty()) dialog.selectFile(QString::fromStdString(request.file_name));
  QString suffix = QString::fromStdString(request.default_ext);
  // ".pdf" becomes "pdf", the suffix form Qt adds.
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // An empty selection counts as a cancel.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

}  // namespace frontend::qt
