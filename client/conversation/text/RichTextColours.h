#pragma once

#include <QString>

// The colours that rendered message text and the editor's chips carry, for
// the light and the dark look ("#rrggbb"). Views' own colours live in Theme;
// these are the ones written into rich text and drawn by C++.
struct RichTextColours
{
    QString text;
    QString strongText;
    QString personText, personBack;
    QString documentText, documentBack;
    QString channelText, channelBack;
    QString commandText, commandBack;
    QString link;
    QString quoteBar, quoteText;
    QString rule;
    QString inlineCodeText, inlineCodeBack;
    QString codeBack, codeText;
    QString deletedText;
    QString buttonBack, buttonText, buttonBorder;

    static const RichTextColours &light();
    static const RichTextColours &dark();
    // The colours of the look the interface shows now.
    static const RichTextColours &current();
    static const RichTextColours &forDark(bool dark) { return dark ? RichTextColours::dark() : light(); }
    // While one lives, current() gives this look whatever the interface
    // shows (a view rendering for the look it binds to, a test).
    class Scope
    {
    public:
        explicit Scope(bool dark);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        const RichTextColours *m_previous;
    };
    // "4338ca" for an icon address of the colouring image provider.
    static QString bare(const QString &colour) { return colour.mid(1); }
};
