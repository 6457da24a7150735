// Texts with built-in defaults per interface language: the copyright template of song slides, its
// labels and placeholders, the song categories and the tips of the day. The German defaults apply
// at start-up; the main window sets the chosen language with one of the four procedures.
#pragma once

#include <QString>
#include <QStringList>

class TStringList;

extern QString DefaultCopyrightTemplate; // the built-in template of the current language
extern QString CopyrightDisplayTemplate; // the template in use (loaded and saved by TIniData)
extern QStringList CopyrightLabels;       // 6: original title, text, text and music, music, translation, rights
extern QStringList CopyrightPlaceholders; // 12: title … photo
extern QStringList DefaultSongCategories;
TStringList& TipsOfTheDay();

void SetLanguageDefaultsGerman();
void SetLanguageDefaultsEnglish();
void SetLanguageDefaultsDutch();
void SetLanguageDefaultsSpanish();
// True when the template in use, without trailing blanks and control characters, equals one of
// the four built-in templates without regard to case (the user has not customised it).
bool IsDefaultCopyrightTemplate();
