/*
 * Builds the About panel and its content and keeps track of the panel built last in one static
 * weak pointer. Opening goes through show, which either raises the visible panel or deletes the
 * hidden one and makes a new one from the version and build read at that moment. The content
 * widget gets its texts and a callback from show. A click on a document button runs that callback,
 * which opens the document and then closes the panel.
 */
#include "Zervikon/Settings/ZervikonAboutWindow.h"

#include "Platform/Info/AppInfo.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Settings/ReleaseNotesWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zv {

namespace {

QPointer<QWidget>& aboutPanel()
{
    // The panel has no parent widget, so this pointer is the one hold on it between openings; it
    // turns null by itself when the panel is destroyed.
    static QPointer<QWidget> panel;
    return panel;
}

} // namespace

QString ZervikonAboutWindow::version()
{
    return AppInfo::main().string(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
}

QString ZervikonAboutWindow::build() { return AppInfo::main().string(QStringLiteral("CFBundleVersion")).value_or(QString()); }

QWidget* ZervikonAboutWindow::panel() { return aboutPanel(); }

void ZervikonAboutWindow::show()
{
    QPointer<QWidget>& slot = aboutPanel();
    if (slot && slot->isVisible()) {
        slot->raise();
        slot->activateWindow();
        return;
    }
    // Picked before the new panel is shown, because the panel then becomes the active window
    // itself.
    QScreen* screen = QApplication::activeWindow() ? QApplication::activeWindow()->screen() : QGuiApplication::primaryScreen();

    // The panel last closed is replaced by a fresh one, which reads the version again.
    delete slot.data();
    auto* panel = new QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    panel->setObjectName(QStringLiteral("zervikon-about"));
    panel->setWindowTitle(QStringLiteral("Over Zervikon"));
    // Closing only hides the panel. It stays reachable through panel() until the next opening
    // deletes it.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    // The callback is stored inside the panel's own buttons and first opens another window; the
    // weak pointer lets it skip the close when the panel is gone by then.
    const QPointer<QWidget> weak(panel);
    auto* content = new ZervikonAboutContent(
        [weak](WebsiteDocument document) {
            ReleaseNotesWindow::show(document);
            if (weak)
                weak->close();
        },
        ProductSite::supportEmail(), version(), build(), panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Must come before the centring below, which uses the panel's final width and height. With a
    // visible area 1000 wide and centred on x 500, a panel 310 wide starts at 500 - 155 = 345.
    panel->setFixedSize(panel->sizeHint());
    if (screen) {
        const QRect visible = screen->availableGeometry();
        panel->move(visible.center().x() - panel->width() / 2, visible.center().y() - panel->height() / 2);
    }
    slot = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
}

QString ZervikonAboutContent::versionLine(const QString& version, const QString& build)
{
    // Both values are filled in by one call, so a "%2" inside the version text is kept as it is
    // and not taken for the place of the build.
    return QStringLiteral("Versie %1 (%2)").arg(version, build);
}

// Reads no app data of its own besides the icon and the accent colour: texts and callback come
// from the caller, and closing the window around it is left to that callback.
ZervikonAboutContent::ZervikonAboutContent(std::function<void(WebsiteDocument)> openDocument, const QString& email,
                                           const QString& version, const QString& build, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zervikon-about-content"));
    setMinimumWidth(310);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 16, 32, 24);
    layout->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setPixmap(Symbols::appIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QString());
    layout->addWidget(icon);

    auto* name = new QLabel(QStringLiteral("Zervikon"), this);
    name->setObjectName(QStringLiteral("about-name"));
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    // Scales with the font in use: 10 points become 15.5.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.55);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    auto* versionLabel = new QLabel(versionLine(version, build), this);
    versionLabel->setObjectName(QStringLiteral("about-version"));
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->setAlignment(Qt::AlignCenter);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(versionLabel);

    auto* mail = new QLabel(this);
    mail->setObjectName(QStringLiteral("about-email"));
    mail->setTextFormat(Qt::RichText);
    // The link's colour is fixed when the text is read: the app's magenta reads in either appearance.
    mail->setText(QStringLiteral("<a href=\"mailto:%1\" style=\"color: %3\">%2</a>")
                      .arg(email.toHtmlEscaped(), email.toHtmlEscaped(), accent(WorkStep::marking).name()));
    mail->setOpenExternalLinks(true);
    mail->setAlignment(Qt::AlignCenter);
    layout->addWidget(mail);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch(1);
    for (const auto& [title, document] :
         {std::pair{QStringLiteral("Licenties"), WebsiteDocument::licenses}, std::pair{QStringLiteral("Privacybeleid"), WebsiteDocument::privacy}}) {
        auto* button = new QPushButton(title, this);
        button->setObjectName(WebsiteDocuments::rawValue(document));
        button->setAutoDefault(false);
        // A structured binding cannot be captured directly before C++20, hence the copy under the
        // same name. Each button holds its own copy of the callback and of its document.
        connect(button, &QPushButton::clicked, this, [openDocument, document = document] { openDocument(document); });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

} // namespace zv
