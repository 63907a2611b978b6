/*
 * Gives widget tests fixed colours and one output folder, so that screenshots do not depend on the
 * desktop's theme.
 */
#pragma once
// Light and dark palettes for widget tests and screenshots, and the folder screenshots go into.
#include <QColor>
#include <QDir>
#include <QPalette>
#include <QString>

namespace zv::test {

// Creates the folder, parents included, on each call; one that exists already is left as it is.
inline QString screenshotFolder()
{
    const QString folder = qEnvironmentVariable("ZERVIKON_TEST_OUTPUT", QDir::currentPath() + "/test-output");
    QDir().mkpath(folder);
    return folder;
}

inline QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 32));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(40, 40, 43));
    p.setColor(QPalette::AlternateBase, QColor(48, 48, 52));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(52, 52, 56));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Mid, QColor(80, 80, 80));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    // Setting a role without a group sets it for all groups, so the disabled colours must come
    // after the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    return p;
}

// Sets no disabled colours, so disabled text has the colour of enabled text here. Roles left out
// fall back to the palette the widget would otherwise have.
inline QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(236, 236, 236));
    p.setColor(QPalette::WindowText, QColor(28, 28, 30));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, QColor(28, 28, 30));
    p.setColor(QPalette::Button, QColor(246, 246, 246));
    p.setColor(QPalette::ButtonText, QColor(28, 28, 30));
    return p;
}

} // namespace zv::test
