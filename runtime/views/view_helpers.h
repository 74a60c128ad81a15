#pragma once
// Small pieces the resource views share: colours, the drag marker of a view, icon lists and
// letting pending events run. Thread: the user-interface thread.

#include <QColor>
#include <QIcon>
#include <string>
#include <vector>

#include "runtime/model/resource_interfaces.h"

class QMimeData;
class QObject;

namespace pgh {

struct TPghImageList;

// An RGB colour value (0x00BBGGRR) as a Qt colour.
QColor ColorFromTColor(TColor Color);
// A Qt colour as an RGB colour value.
TColor TColorFromColor(const QColor& Color);

// The data of a drag started in View: it names the view, so the view knows its own drags.
QMimeData* MakeResourceDragData(const QObject* View);
// Whether Data is a drag started in View.
bool IsResourceDragFrom(const QMimeData* Data, const QObject* View);

// The library's icons (GetDatabaseIconList) as icons by image index; failures give none.
std::vector<QIcon> LoadLibraryIconList(IPghLibrary* Library, TPghImageList* Images = nullptr);

// A date-time as text with the given picture ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss"; see
// platform/datetime/date_format.h).
QString FormatViewTime(DATE Time, const char* Picture);

// Lets pending window events run (nothing without an application object).
void ProcessViewEvents();

}  // namespace pgh
