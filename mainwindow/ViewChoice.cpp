/*
 * Keeps the file list's view and order in an INI file. Both functions open the same file under the
 * same three keys, so what one writes the other reads back. Reading checks the column's range and
 * falls back to the struct's defaults.
 */
#include "mainwindow/ViewChoice.h"

#include <QFileInfo>
#include <QSettings>

#include "mainwindow/StoreModel.h"
#include "widgets/LanguageResources.h"

namespace tovek {

namespace {

QString ChoiceFile() { return QFileInfo(LanguageFilePath()).absolutePath() + "/view.ini"; }

constexpr char kDetailsKey[] = "view/details";
constexpr char kColumnKey[] = "view/sortColumn";
constexpr char kDescendingKey[] = "view/descending";

}  // namespace

ViewChoice ReadViewChoice() {
  const QSettings settings(ChoiceFile(), QSettings::IniFormat);
  ViewChoice choice;
  choice.details = settings.value(kDetailsKey, false).toBool();
  bool number = false;
  const int column = settings.value(kColumnKey, -1).toInt(&number);
  if (number && column >= 0 && column < StoreModel::kColumnCount) choice.sort_column = column;
  // A direction counts only together with a valid column: a kept column of -1 with descending true
  // reads back as ascending.
  if (choice.sort_column >= 0 && settings.value(kDescendingKey, false).toBool()) {
    choice.sort_order = Qt::DescendingOrder;
  }
  return choice;
}

void WriteViewChoice(const ViewChoice& choice) {
  QSettings settings(ChoiceFile(), QSettings::IniFormat);
  settings.setValue(kDetailsKey, choice.details);
  settings.setValue(kColumnKey, choice.sort_column);
  settings.setValue(kDescendingKey, choice.sort_order == Qt::DescendingOrder);
}

}  // namespace tovek
