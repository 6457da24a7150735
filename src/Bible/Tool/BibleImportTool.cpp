// quenvaro-bible-import: imports a Zefania XML or ".xmm" Bible into a Bibles folder and prints a
// passage of it, until the program's import dialog exists. Built beside the program, not
// installed.
//
//   quenvaro-bible-import <file> <Bibles folder> [passage]
//
// A file ending in ".xmm" or without extension is read as ".xmm", every other as Zefania XML.
// An existing module of the same file or name is replaced only after "y" on the terminal.
#include "Bible/BibleImport.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Core/EventCentral.h"
#include "Platform/Rtl/Streams.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: quenvaro-bible-import <file> <Bibles folder> [passage]\n");
        return 2;
    }
    const QString file = args.at(1);
    try {
        InitBibleBookNames();
        GetBibleBookNames().LoadLanguage(QStringLiteral("BibleBooks_EN"));
        TBibles bibles(args.at(2));
        bibles.AddAll(bibles.BiblesDir(), true);
        const QString name = QFileInfo(file).fileName();
        const QString suffix = QFileInfo(file).suffix().toLower();
        // The question goes to the terminal: there is no dialog here.
        TDialogAnswers terminalAnswers; // the dialogs' stand-in: the questions are asked below
        const auto ask = [&](const QString& moduleName, const QString& target) {
            if (!QFileInfo::exists(bibles.BiblesDir() + target) && !bibles.ItemFromName(moduleName))
                return;
            std::fprintf(stdout, "Replace the installed \"%s\" (%s)? [y/N] ", qPrintable(moduleName), qPrintable(target));
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
            Internal::SetReplaceAnswer(line == "y" || line == "Y");
        };
        TFileStream stream(file, fmOpenRead | fmShareDenyWrite);
        bool written = false;
        if (suffix == u"xmm" || suffix.isEmpty()) {
            ask(TXmmImport::ModuleNameFor(name), TXmmImport::ModuleNameFor(name) + QStringLiteral(".bib"));
            written = TXmmImport::Import(bibles, stream, name);
        } else {
            TBibleXmlDocument document;
            document.LoadFromBytes(ReadXmlStream(stream));
            const TBibleXmlNode* root = document.Root();
            ask(root ? root->AttributeByName(QStringLiteral("biblename")) : QString(), ModuleFileNameFor(name));
            written = TQVRawBible::ImportFromXML(bibles, document, name);
        }
        if (!written) {
            std::fprintf(stdout, "Kept the installed module.\n");
            return 0;
        }
        const TBiblePtr bible = bibles.Items(bibles.Count() - 1);
        std::fprintf(stdout, "Installed \"%s\" as %s: %d books, %d lines.\n", qPrintable(bible->GetName()),
                     qPrintable(bible->FileName()), bible->BookCount(), bible->Text().Count());
        if (args.size() > 3) {
            const QString codes = bible->MultiPassageToCode(args.at(3));
            if (codes.isEmpty()) {
                std::fprintf(stdout, "No verse found for \"%s\".\n", qPrintable(args.at(3)));
                return 1;
            }
            std::fprintf(stdout, "%s\n", qPrintable(bible->Code2Text(codes)));
            TBibleVerses& verses = bible->GetRange(codes);
            for (int i = 0; i < verses.Count(); ++i)
                std::fprintf(stdout, "%s %s\n", qPrintable(verses.Items(i)->FVersenr), qPrintable(verses.Items(i)->FVerse));
        }
        DoneBibleBookNames();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
