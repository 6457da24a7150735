/*
 * Builds style element trees and keeps a process-wide book of factories, keyed by lower-cased
 * name, which LoadStyle calls to hand out a fresh tree each time. The book is filled with the
 * built-in plain styles on first use. Registering an existing name replaces its factory.
 */
#include "Platform/Ui/Styles.h"

#include <QHash>

namespace Ui {

TStyleElement* TStyleElement::Add(const QString& styleName)
{
    FElements.push_back(std::make_unique<TStyleElement>(styleName));
    // The vector owns the child; the returned pointer stays valid while this element lives,
    // because growing the vector moves only the unique_ptrs, not the elements.
    return FElements.back().get();
}

TStyleElement* TStyleElement::Find(const QString& styleName)
{
    // Search is pre-order: this element comes before its children, and earlier children before
    // later ones.
    if (StyleName.compare(styleName, Qt::CaseInsensitive) == 0)
        return this;
    for (const auto& e : FElements)
        if (TStyleElement* found = e->Find(styleName))
            return found;
    return nullptr;
}

namespace {

std::unique_ptr<TStyleElement> Plain(const QString& name, TAlphaColor background, bool withText)
{
    // Every plain style gets background and content elements; text styles also get a black
    // foreground and a text element. A colour of 0 means no fill.
    auto root = std::make_unique<TStyleElement>(name);
    root->Add(QStringLiteral("background"))->Color = background;
    root->Add(QStringLiteral("content"));
    if (withText) {
        root->Add(QStringLiteral("foreground"))->Color = 0xFF000000;
        root->Add(QStringLiteral("text"));
    }
    return root;
}

QHash<QString, TStyleFactory>& Book()
{
    // Initialised once, on the first call, by this lambda.
    static QHash<QString, TStyleFactory> book = [] {
        QHash<QString, TStyleFactory> b;
        b.insert(QStringLiteral("controlstyle"), [] { return Plain(QStringLiteral("controlstyle"), 0, false); });
        b.insert(QStringLiteral("panelstyle"), [] { return Plain(QStringLiteral("panelstyle"), 0xFFF0F0F0, false); });
        b.insert(QStringLiteral("formstyle"), [] { return Plain(QStringLiteral("formstyle"), 0xFFFFFFFF, false); });
        b.insert(QStringLiteral("buttonstyle"), [] { return Plain(QStringLiteral("buttonstyle"), 0xFFE0E0E0, true); });
        b.insert(QStringLiteral("labelstyle"), [] { return Plain(QStringLiteral("labelstyle"), 0, true); });
        return b;
    }();
    return book;
}

} // namespace

void RegisterStyle(const QString& name, TStyleFactory factory)
{
    Book().insert(name.toLower(), std::move(factory));
}

std::unique_ptr<TStyleElement> LoadStyle(const QString& name)
{
    // Lower-casing on both insert and lookup makes names case-insensitive; an unknown name yields
    // nullptr.
    auto it = Book().constFind(name.toLower());
    return it == Book().constEnd() ? nullptr : (*it)();
}

} // namespace Ui
