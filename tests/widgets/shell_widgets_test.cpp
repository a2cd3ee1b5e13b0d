// Icons, icon buttons, links, message boxes, the about box, the splash and
// the program's own menus and strings.
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/support/GuiTestSupport.h"
#include "widgets/AboutDialog.h"
#include "widgets/HyperLink.h"
#include "widgets/IconButton.h"
#include "widgets/IconIds.h"
#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ProgramResources.h"
#include "widgets/ShellIcons.h"
#include "widgets/ShippedFiles.h"
#include "app/SplashWindow.h"
#include "widgets/TextIds.h"

namespace {

// Converts to one fixed pixel format so that two renders can be compared pixel by pixel and the
// alpha byte is there to read. QIcon may hand back a pixmap smaller than the size asked for, and a
// null icon gives a null image, so a caller that cares checks the size itself.
QImage Render(const QIcon& icon, int size = 16) {
  return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Stops at the first pixel that is not fully transparent. An image with no rows skips the loops
// and counts as not visible.
bool HasVisiblePixels(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) return true;
    }
  }
  return false;
}

// Creates an empty file, or empties one already there. QVERIFY expands to a plain return, so the
// helper has to be void, and a failed open is recorded without ending the test that called it.
void Touch(const QString& path) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}

// Keeps the order of the items, so comparing the result checks the order of a menu as well as its
// contents.
QList<int> Commands(const ProgramMenuPopup& popup) {
  QList<int> ids;
  for (const ProgramMenuItem& item : popup.items) ids << item.command;
  return ids;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads its values with QFETCH.
class ShellWidgetsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each test and each data row, even one that a failed check left early. The hooks are
  // process-wide and the lambdas installed in them refer to locals of a test, so a hook left in
  // place would refer to variables that no longer exist.
  void cleanup() {
    SetMessageHookForTesting(nullptr);
    tovek::HyperLink::SetOpenerForTesting(nullptr);
    SetShippedFilesDirForTesting(QString());
  }

  void programIconsRender() {
    // The id goes into the failure text, because the line number alone would not tell which icon
    // failed.
    for (int id :
         {tovek::kIconProgram, tovek::kIconCancel, tovek::kIconDiskDialog, tovek::kIconAdd,
          tovek::kIconBack, tovek::kIconSaveTo, tovek::kIconFilePicker, tovek::kIconDelete,
          tovek::kIconExport, tovek::kIconImport, tovek::kIconNewFolder, tovek::kIconListDialog,
          tovek::kIconAbout, tovek::kIconFolderNameDialog, tovek::kIconTray, tovek::kIconOk}) {
      const QIcon icon = AppIcon(id);
      QVERIFY2(!icon.isNull(), qPrintable(QString::number(id)));
      const QImage image = Render(icon, 32);
      // A picture stored only at a smaller size would come back smaller than 32 by 32, so the size
      // is checked apart from the pixels.
      QCOMPARE(image.size(), QSize(32, 32));
      QVERIFY2(HasVisiblePixels(image), qPrintable(QString::number(id)));
    }
    // An unknown id gives a null icon, not a placeholder.
    QVERIFY(AppIcon(999).isNull());
    // The loop would still pass if every id led to the same picture; this comparison rules that
    // out for the OK and Cancel pair.
    QVERIFY(Render(AppIcon(tovek::kIconOk), 32) != Render(AppIcon(tovek::kIconCancel), 32));
  }

  void pictures() {
    QCOMPARE(AppPicture(tovek::kPictureSplash).size(), QSize(491, 330));
    QCOMPARE(AppPicture(tovek::kPictureBanner).size(), QSize(363, 74));
    // Icon ids and picture ids are separate sets: a valid icon id finds no picture.
    QVERIFY(AppPicture(tovek::kIconProgram).isNull());
  }

  void shellIconsTellTypesApart() {
    // The entries are really made on disk, and the directory with all of them is removed when dir
    // goes out of scope.
    QTemporaryDir dir;
    Touch(dir.filePath("notes.txt"));
    Touch(dir.filePath("paper.pdf"));
    Touch(dir.filePath("unknown.zzqq9"));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const ShellIcons text = GetShellIcons(dir.filePath("notes.txt"));
    const ShellIcons pdf = GetShellIcons(dir.filePath("paper.pdf"));
    const ShellIcons folder = GetShellIcons(dir.filePath("folder"));
    const ShellIcons unknown = GetShellIcons(dir.filePath("unknown.zzqq9"));
    const ShellIcons root = GetShellIcons("/");
    // The list holds pointers, so the five ShellIcons are not copied. Each kind, the unknown
    // extension included, must have both a normal and an open icon.
    for (const ShellIcons* icons : {&text, &pdf, &folder, &unknown, &root}) {
      QVERIFY(!icons->normal.isNull());
      QVERIFY(!icons->open.isNull());
      QVERIFY(HasVisiblePixels(Render(icons->normal)));
    }
    // All are rendered at the default 16 pixels, so a difference found below comes from the
    // pictures and not from their sizes.
    const QImage t = Render(text.normal), p = Render(pdf.normal), f = Render(folder.normal);
    QVERIFY(t != p);
    QVERIFY(t != f);
    QVERIFY(p != f);
    // A folder has a separate picture for its open state.
    QVERIFY(Render(folder.open) != f);
    // The root directory is shown as a drive, not as an ordinary folder.
    QVERIFY(Render(root.normal) != f);
    // A drive given in the windows form is a drive too.
    QCOMPARE(Render(GetShellIcons("H:").normal), Render(root.normal));
    QVERIFY(!DriveIcon().isNull());
  }

  void iconButtonColours() {
    tovek::IconButton button("Export");
    button.SetIcon(tovek::kIconExport);
    QCOMPARE(button.IconId(), tovek::kIconExport);
    QCOMPARE(button.iconSize(), QSize(32, 32));
    QVERIFY(!button.icon().isNull());
    // The first colour shows while the pointer is over the button, the second the rest of the
    // time, starting as soon as SetColours returns.
    const QColor in(200, 40, 40), out(216, 228, 248);
    button.SetColours(in, out);
    QCOMPARE(button.palette().color(QPalette::Button), out);
    // The enter and leave events are made by hand, so the result does not depend on where the real
    // pointer is. sendEvent delivers at once, which is why the palette can be read on the next
    // line.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    QCOMPARE(button.palette().color(QPalette::Button), in);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    QCOMPARE(button.palette().color(QPalette::Button), out);
  }

  // A button or link reached with Tab looks different while it has the
  // focus; a click does not give a button the focus.
  void focusIsVisibleOnButtonsAndLinks_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("icon button") << false;
    QTest::newRow("link") << true;
  }
  // Compares three pictures of the same widget: before it has the focus, while it has it, and
  // after losing it. The second must differ from the first and the third must equal it, so the
  // focus mark has to appear and also go away again.
  void focusIsVisibleOnButtonsAndLinks() {
    QFETCH(bool, link);
    QWidget window;
    // Created before the target, since the Tab order of siblings follows their creation. That
    // makes one Tab press lead from the field to the target.
    auto* field = new QLineEdit(&window);
    QWidget* target = nullptr;
    if (link) {
      auto* l = new tovek::HyperLink(&window);
      l->SetLinkText("Home page");
      target = l;
    } else {
      auto* b = new tovek::IconButton("Export", &window);
      // Both colours are the same, so a pointer that happens to be over the button cannot change
      // its look. A difference between the pictures then comes from the focus.
      b->SetColours(Qt::white, Qt::white);
      target = b;
    }
    target->setGeometry(0, 40, 120, 40);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the focus checks below must
    // wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    const QImage without = target->grab().toImage();
    QTest::keyClick(field, Qt::Key_Tab);
    QTRY_VERIFY(target->hasFocus());
    const QImage with = target->grab().toImage();
    QVERIFY(with != without);
    field->setFocus();
    QTRY_VERIFY(!target->hasFocus());
    QCOMPARE(target->grab().toImage(), without);
    // Only the button is clicked here; the field received the focus just above and must still have
    // it afterwards.
    if (!link) {
      QTest::mouseClick(target, Qt::LeftButton);
      QVERIFY(field->hasFocus());
    }
  }

  void hyperLinkOpensItsAddress() {
    QList<QUrl> opened;
    // Takes the place of the desktop's opener: it notes the address and reports success, so no
    // browser starts.
    tovek::HyperLink::SetOpenerForTesting([&opened](const QUrl& url) {
      opened << url;
      return true;
    });
    tovek::HyperLink link;
    link.SetLinkText("Home page");
    link.SetURL("https://example.org/help");
    link.resize(100, 20);
    link.show();
    QSignalSpy spy(&link, &tovek::HyperLink::Opened);
    // Both clicks come before the check, so the single entry in the list shows that the left
    // button opens the address and the right one does not.
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&link, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(opened, QList<QUrl>{QUrl("https://example.org/help")});
    QCOMPARE(spy.size(), 1);
    // Space works like a click and adds a second entry, while an ordinary letter key leaves the
    // count at 2.
    QTest::keyClick(&link, Qt::Key_Space);
    QCOMPARE(opened.size(), 2);
    QTest::keyClick(&link, Qt::Key_A);
    QCOMPARE(opened.size(), 2);
    tovek::HyperLink empty;  // no address: nothing to open
    empty.SetLinkText("nowhere");
    QTest::keyClick(&empty, Qt::Key_Return);
    QCOMPARE(opened.size(), 2);
    QVERIFY(link.font().underline());
  }

  void messageBoxCarriesTheCaption() {
    // Comes before Load, as the Chinese caption and button texts expected below depend on the
    // language word given here.
    LanguageSandbox sandbox("chinese");
    LanguageResources lang;
    lang.Load();
    QWidget owner;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString ok_text, cancel_text;
    // ShowMessage does not return until the box is answered, so the timer is set first and fires
    // inside the box's own event loop. It copies what it needs into locals, then clicks Cancel,
    // which ends the wait.
    QTimer::singleShot(0, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      ok_text = box->button(QMessageBox::Ok)->text();
      cancel_text = box->button(QMessageBox::Cancel)->text();
      box->button(QMessageBox::Cancel)->click();
    });
    const int answer = ShowMessage(&owner, lang, tovek::kTextImportQuestion, QMessageBox::Question,
                                   QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(answer, int(QMessageBox::Cancel));
    QCOMPARE(title, QString::fromUtf8("Tovek 提示"));
    QCOMPARE(text, lang.Text(tovek::kTextImportQuestion));
    // Without this the comparison above would also pass if the text were missing and both sides
    // were empty.
    QVERIFY(!text.isEmpty());
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(ok_text, QString::fromUtf8("确定"));
    QCOMPARE(cancel_text, QString::fromUtf8("取消"));
  }

  // Messages carry stored names and paths: shown as they stand.
  void messageBoxShowsMarkupLiterally() {
    LanguageSandbox sandbox("english");
    LanguageResources lang;
    lang.Load();
    QWidget owner;
    // Starts with a value other than the expected one, so the test cannot pass unless the timer
    // really found the box and read its format.
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QTimer::singleShot(0, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      format = box->textFormat();
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    // Text with a tag in it, which Qt could take for rich text under its automatic format. In
    // plain text the tag stays readable and the size has no effect.
    const QString failure = "cannot export /out/<font size=60>x";
    ShowMessageText(&owner, lang, failure, QMessageBox::Critical);
    QCOMPARE(text, failure);
    QCOMPARE(format, Qt::PlainText);
  }

  void wrappableText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("breaks");
    QTest::newRow("short words") << "The folder could not be created." << 0;
    QTest::newRow("24 in a row") << QString(24, 'x') << 0;
    // A run of up to 24 characters stays whole and the 25th needs a break before it. The rows
    // agree with (n - 1) / 24 rounded down: 23 / 24 gives 0 and 24 / 24 gives 1.
    QTest::newRow("25 in a row") << QString(25, 'x') << 1;
    // Only the long run counts, not the words around it: 99 / 24 gives 4.
    QTest::newRow("a 100-letter name") << "name " + QString(100, 'L') + " is long" << 4;
    // The slashes do not end a run. The whole path is 10 + 40 = 50 characters and 49 / 24 gives 2;
    // the 40 letters alone would give 1.
    QTest::newRow("a path") << "/home/ann/" + QString(40, 'p') << 2;
    QTest::newRow("Chinese breaks anywhere already")
        << QString::fromUtf8("无法将更改保存到磁盘。本次创建的文件夹在下次打开磁盘时可能会丢失。")
        << 0;
  }
  void wrappableText() {
    QFETCH(QString, text);
    QFETCH(int, breaks);
    const QString shown = WrappableText(text);
    // U+200B is the zero-width space: it lets a line break at that place and shows nothing when
    // the line does not break.
    QCOMPARE(shown.count(QChar(0x200B)), breaks);
    // Taking the break marks out must give back the original, so nothing else in the text was
    // changed or dropped.
    QString without = shown;
    without.remove(QChar(0x200B));
    QCOMPARE(without, text);
  }

  // A message with a name too long for any line still fits its box.
  void longMessageWrapsInsideItsBox() {
    LanguageSandbox sandbox("english");
    LanguageResources lang;
    lang.Load();
    const QString text = "The folder could not be created in the private area: the name \"" +
                         QString(100, 'L') + "\" cannot be stored";
    std::unique_ptr<QMessageBox> box =
        MakeMessageBox(nullptr, lang, text, QMessageBox::Warning, QMessageBox::Ok);
    // Shown without exec, so the test keeps control while the box is open. Sizes are read only
    // after the window is exposed, when its layout has been done.
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // The name Qt itself gives the label that holds a message box's text; the box has no public
    // call that returns this label.
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    QVERIFY(label != nullptr);
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(box->width() <= screen.width(), qPrintable(QString::number(box->width())));
    // Every line of the text fits the label's width, and the label fits the box.
    QVERIFY2(label->minimumSizeHint().width() <= label->width(),
             qPrintable(QStringLiteral("%1 > %2")
                            .arg(label->minimumSizeHint().width())
                            .arg(label->width())));
    QVERIFY(label->geometry().right() <= box->rect().right());
    QVERIFY(label->height() > label->fontMetrics().height());  // more than one line
    box->close();
  }

  // Enter presses the box's default button: its accepting one unless the
  // caller chose another.
  void enterPressesTheDefaultButton_data() {
    QTest::addColumn<int>("default_button");
    QTest::addColumn<int>("answer");
    // NoButton stands for a caller that made no choice, in which case Enter gives Ok.
    QTest::newRow("usual") << int(QMessageBox::NoButton) << int(QMessageBox::Ok);
    QTest::newRow("Cancel chosen") << int(QMessageBox::Cancel) << int(QMessageBox::Cancel);
  }
  void enterPressesTheDefaultButton() {
    QFETCH(int, default_button);
    QFETCH(int, answer);
    LanguageSandbox sandbox("english");
    LanguageResources lang;
    lang.Load();
    std::unique_ptr<QMessageBox> box =
        MakeMessageBox(nullptr, lang, "Go on?", QMessageBox::Question,
                       QMessageBox::Ok | QMessageBox::Cancel,
                       QMessageBox::StandardButton(default_button));
    // Set before exec, which blocks, so that the key arrives inside its loop. The key goes to the
    // box and not to a button, which leaves the choice to the dialog's default button. With the
    // box as context, the timer cannot fire once the box is gone.
    QTimer::singleShot(0, box.get(), [&box] { QTest::keyClick(box.get(), Qt::Key_Return); });
    QCOMPARE(box->exec(), answer);
  }

  void aboutBox_data() {
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("ok");
    QTest::newRow("chinese") << QByteArray("chinese") << QString::fromUtf8("关于 Tovek")
                             << QString::fromUtf8("确定");
    QTest::newRow("english") << QByteArray("english") << QString("About Tovek") << QString("OK");
  }

  void aboutBox() {
    QFETCH(QByteArray, word);
    QFETCH(QString, caption);
    QFETCH(QString, ok);
    LanguageSandbox sandbox(word.constData());
    LanguageResources lang;
    lang.Load();
    // The dialog is not given lang: it finds its texts by itself, and lang serves only to look up
    // what they should be.
    tovek::AboutDialog box;
    QCOMPARE(box.windowTitle(), caption);
    QCOMPARE(box.OkButton()->text(), ok);
    QCOMPARE(box.OkButton()->IconId(), tovek::kIconOk);
    QCOMPARE(box.ProductLine()->text(), lang.Text(tovek::kTextAboutProduct));
    QCOMPARE(box.SecondLine()->text(), lang.Text(tovek::kTextAboutCopyright));
    QCOMPARE(box.HomeLink()->text(), lang.Text(tovek::kTextHomePageLink));
    QCOMPARE(box.MailLink()->text(), lang.Text(tovek::kTextContactLink));
    QCOMPARE(QUrl(box.HomeLink()->URL()), ManualUrl());
    QCOMPARE(QUrl(box.MailLink()->URL()), ContactUrl());
    QVERIFY(!box.windowIcon().isNull());
    bool banner = false;
    for (QLabel* label : box.findChildren<QLabel*>()) {
      // A label without a picture returns a null pixmap of size 0 by 0, so the text labels never
      // match the banner's size.
      banner = banner || label->pixmap().size() == QSize(363, 74);
    }
    QVERIFY(banner);
    QSignalSpy finished(&box, &QDialog::finished);
    // Unlike exec, open returns at once, so the click and the checks can follow in plain order.
    box.open();
    QTest::mouseClick(box.OkButton(), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Accepted));
  }

  // The two links open the manual and the contact text built into
  // <build>/share/tovek; a file that is missing, or an opener that fails,
  // is told in a message box naming the file.
  void aboutBoxLinksOpenTheShippedFiles_data() {
    QTest::addColumn<bool>("shipped");  // the files are there
    QTest::addColumn<bool>("opens");    // the desktop's opener succeeds
    QTest::addColumn<bool>("told");
    QTest::newRow("opened") << true << true << false;
    // The opener would succeed in this row, so the message can come only from the missing file. In
    // the next row the files are there and only the opener fails.
    QTest::newRow("files missing") << false << true << true;
    QTest::newRow("opener fails") << true << false << true;
  }

  void aboutBoxLinksOpenTheShippedFiles() {
    QFETCH(bool, shipped);
    QFETCH(bool, opens);
    QFETCH(bool, told);
    LanguageSandbox sandbox("english");
    QTemporaryDir empty;
    // Set before the dialog is built, so that the dialog and the later ManualUrl and ContactUrl
    // calls work from the same directory. The missing-files row points it at an empty temporary
    // one.
    SetShippedFilesDirForTesting(shipped ? QStringLiteral(TOVEK_SHIPPED_DIR) : empty.path());
    QList<QUrl> opened;
    tovek::HyperLink::SetOpenerForTesting([&opened, opens](const QUrl& url) {
      opened << url;
      return opens;
    });
    QStringList messages;
    // Notes the text and answers Ok in the user's place, so the key presses below do not wait for
    // someone to close a box.
    SetMessageHookForTesting([&messages](const MessageRecord& m) {
      messages << m.text;
      return int(QMessageBox::Ok);
    });
    tovek::AboutDialog box;
    box.show();
    for (tovek::HyperLink* link : {box.HomeLink(), box.MailLink()}) {
      QTest::keyClick(link, Qt::Key_Return);
    }
    const QStringList files = {ManualUrl().toLocalFile(), ContactUrl().toLocalFile()};
    QVERIFY(files[0].endsWith("/manual/index.html"));
    QVERIFY(files[1].endsWith("/contact.txt"));
    if (shipped) {
      // Holds for the failing opener too: it is called with each address and only then reports
      // failure.
      QCOMPARE(opened, (QList<QUrl>{ManualUrl(), ContactUrl()}));
      // The size of a file that does not exist is 0, so this checks both that each file is there
      // and that it has content.
      QVERIFY(QFileInfo(files[0]).size() > 0 && QFileInfo(files[1]).size() > 0);
    } else {
      QVERIFY(opened.isEmpty());  // nothing handed to the desktop
    }
    if (told) {
      // One message per link, in the order in which the links were pressed.
      QCOMPARE(messages, (QStringList{files[0] + " could not be opened.",
                                      files[1] + " could not be opened."}));
    } else {
      QVERIFY(messages.isEmpty());
    }
  }

  void aboutBoxShowModalReturns() {
    LanguageSandbox sandbox("english");
    QWidget owner;
    QString seen;
    // ShowModal blocks until the box closes, so the click has to be queued beforehand. If the
    // timer finds no about box, seen stays empty and the comparison below cannot pass.
    QTimer::singleShot(0, this, [&seen] {
      auto* box = qobject_cast<tovek::AboutDialog*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      seen = box->windowTitle();
      box->OkButton()->click();
    });
    tovek::AboutDialog::ShowModal(&owner);
    QCOMPARE(seen, QString("About Tovek"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void splashHasThePictureSizeAndIsCentred() {
    LanguageSandbox sandbox("english");
    tovek::SplashWindow splash;
    QCOMPARE(splash.size(), QSize(491, 330));
    QCOMPARE(splash.windowTitle(), QString("Tovek"));
    splash.CentreOnScreen();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The screen's origin is taken off because a primary screen need not start at 0, 0. The
    // division drops the half: on a screen 1920 wide, (1920 - 491) / 2 gives 714. The full
    // geometry is used, so panels do not shift the splash.
    QCOMPARE(splash.x() - screen.x(), (screen.width() - 491) / 2);
    QCOMPARE(splash.y() - screen.y(), (screen.height() - 330) / 2);
  }

  void splashRunsTheEventLoop() {
    LanguageSandbox sandbox("english");
    bool timer_fired = false;
    bool splash_seen = false;
    // Can fire only if ShowFor handles events while it waits, and it looks for a visible splash at
    // that moment.
    QTimer::singleShot(0, this, [&] {
      timer_fired = true;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        splash_seen = splash_seen || (qobject_cast<tovek::SplashWindow*>(w) && w->isVisible());
      }
    });
    tovek::SplashWindow::ShowFor(100);
    QVERIFY(timer_fired);
    QVERIFY(splash_seen);
    // topLevelWidgets lists hidden windows too, so the splash must have been destroyed by now and
    // not merely hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
      QVERIFY(!qobject_cast<tovek::SplashWindow*>(w));
  }

  void programStrings() {
    QCOMPARE(ProgramString(101), QString::fromUtf8("关于本程序..."));
    // The ids 101 to 106 have a text; the neighbours on either side, 100 and 107, give an empty
    // string.
    for (int id = 102; id <= 106; ++id) QVERIFY(!ProgramString(id).isEmpty());
    QVERIFY(ProgramString(100).isEmpty());
    QVERIFY(ProgramString(107).isEmpty());
  }

  void programMenus() {
    const auto chinese = ProgramMenu(kMainMenuChinese);
    const auto english = ProgramMenu(kMainMenuEnglish);
    // Checked before the loop below, which indexes both menus up to 3.
    QCOMPARE(int(chinese.size()), 4);
    QCOMPARE(int(english.size()), 4);
    // One table serves both languages: a command keeps its number and its place whichever menu is
    // shown.
    const QList<QList<int>> main_ids = {{32787, 32788, 1001, 1002, 32789, 32790, 2},
                                        {32791, 32792},
                                        {32815, 32816},
                                        {32795}};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(Commands(chinese[i]), main_ids[i]);
      QCOMPARE(Commands(english[i]), main_ids[i]);
    }
    QCOMPARE(chinese[0].title, QString::fromUtf8("文件操作(&F)"));
    QCOMPARE(english[3].items[0].text, QString("&About"));
    // The third title is the same text in both menus.
    QCOMPARE(chinese[2].title, english[2].title);
    for (int id : {kTrayMenuChinese, kTrayMenuEnglish}) {
      const auto tray = ProgramMenu(id);
      QCOMPARE(int(tray.size()), 1);
      QCOMPARE(Commands(tray[0]), (QList<int>{32784, 32785, 32786}));
    }
    // An unknown menu id gives an empty menu.
    QVERIFY(ProgramMenu(999).empty());
  }

  // The English menus are in English: no Chinese but in the two-language
  // Language title, none of the old coined words, and no two items of one
  // menu (nor two titles of the bar) share a mnemonic.
  void englishMenusReadAsEnglish() {
    for (int id : {kMainMenuEnglish, kTrayMenuEnglish}) {
      // Collects the mnemonics of the bar's titles across all popups, while keys further down
      // starts afresh for each popup. The same letter may therefore appear in two different menus.
      QSet<QChar> titles;
      for (const ProgramMenuPopup& popup : ProgramMenu(id)) {
        const bool language_menu = popup.title.contains("Language");
        QStringList texts;
        for (const ProgramMenuItem& item : popup.items) texts << item.text;
        // The Language title is left out because it may hold Chinese; the items of that menu are
        // still checked.
        if (!language_menu && id == kMainMenuEnglish) texts << popup.title;
        for (const QString& text : texts) {
          // The last entry, "(&", catches a mnemonic put in brackets after the text, as the
          // Chinese titles have it.
          for (const char* coined :
               {"Operate", "Refurbish", "Main-face", "All-file", "Documents", "U-disk", "(&"}) {
            QVERIFY2(!text.contains(QLatin1String(coined)), qPrintable(text));
          }
          // Stricter than a search for Chinese: a character outside ASCII, such as a typographic
          // ellipsis, fails as well.
          for (QChar c : text) QVERIFY2(c.unicode() < 0x80, qPrintable(text));
        }
        QSet<QChar> keys;
        for (const ProgramMenuItem& item : popup.items) {
          const qsizetype amp = item.text.indexOf('&');
          // Each item must have a mnemonic, and an ampersand at the very end does not count, since
          // no letter follows it.
          QVERIFY2(amp >= 0 && amp + 1 < item.text.size(), qPrintable(item.text));
          // Lower case, because mnemonics ignore case: "&Refresh" and "p&rint" would both give r
          // and clash.
          const QChar key = item.text[amp + 1].toLower();
          QVERIFY2(!keys.contains(key), qPrintable(item.text));
          keys << key;
        }
        // The tray menu pops up by itself, not from a bar, so its title needs no mnemonic.
        if (id == kMainMenuEnglish) {
          const QChar key = popup.title[popup.title.indexOf('&') + 1].toLower();
          QVERIFY2(!titles.contains(key), qPrintable(popup.title));
          titles << key;
        }
      }
    }
    const auto english = ProgramMenu(kMainMenuEnglish);
    QCOMPARE(english[0].items[0].text, QString("&Refresh"));
    QCOMPARE(ProgramMenu(kTrayMenuEnglish)[0].items[0].text, QString("&Show Window"));
  }

  void menuWidgetsCarryCommands() {
    QMenuBar bar;
    FillMenuBar(&bar, kMainMenuEnglish);
    QCOMPARE(bar.actions().size(), 4);
    QList<int> ids;
    for (QAction* popup : bar.actions()) {
      // The command number travels in the action's data. An action without data would show up as
      // 0, so the exact list below also proves that there are no extra entries such as separators.
      for (QAction* item : popup->menu()->actions()) ids << item->data().toInt();
    }
    QCOMPARE(ids, (QList<int>{32787, 32788, 1001, 1002, 32789, 32790, 2, 32791, 32792, 32815, 32816,
                              32795}));
    FillMenuBar(&bar, kMainMenuChinese);  // a switch replaces, not appends
    QCOMPARE(bar.actions().size(), 4);
    QWidget owner;
    // Declared after owner, so the menu is destroyed first and takes itself off its parent's list.
    // The parent then does not delete it a second time.
    std::unique_ptr<QMenu> tray(CreatePopupMenu(kTrayMenuChinese, &owner));
    QVERIFY(tray != nullptr);
    QCOMPARE(tray->actions().size(), 3);
    QCOMPARE(tray->actions()[2]->data().toInt(), 32786);
    QCOMPARE(tray->actions()[2]->text(), QString::fromUtf8("退出程序(&E)"));
    // An unknown id gives a null pointer, not an empty menu, so a caller has to check before using
    // the result.
    QCOMPARE(CreatePopupMenu(999, &owner), nullptr);
  }
};

TOVEK_GUI_TEST_MAIN(ShellWidgetsTest)
#include "shell_widgets_test.moc"
