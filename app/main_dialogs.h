#pragma once
// The rules of the main window's small dialogs, apart from the windows: where
// the tray start prompt goes, what a relative date means, how a date
// selection comes back, and how wide the note editor grows.
#include "foundation/program_vocabulary.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace corvasta {

// The tray start prompt of Size opens above and left of the mouse at Cursor,
// 20 pixels off, yet at least 10 pixels inside the work area's top-left.
QPoint TrayPromptPlace(QPoint Cursor, QSize Size, QRect WorkArea);

// The tray start prompt's modal results.
enum TTrayStartChoice : int { tsBackup = 1, tsBackupStandby = 6, tsBackupHibernate = 7, tsCancel = 2 };

// The date Count units back from Now: Unit 1 days (24 hours each), 2 weeks,
// 3 months, 4 years (twelve months).
TDateTime RelativeDate(int Unit, int Count, TDateTime Now);

// The date selection as OK leaves it: Mode 0 with the fixed page shown, else
// the unit (1..4); the date without its time of day.
TDateSelection ConfirmedDateSelection(bool FixedPage, int UnitIndex, int Count, TDateTime Picked, int Auto);

// The note editor's client width: the widest line plus a tenth when the
// window is narrower, yet at most half the work area.
int MemoClientWidth(int ClientWidth, int WidestLine, int WorkAreaWidth);

}  // namespace corvasta
