#pragma once
// TVelmDropTarget: a non-visual drop target bound to any window. On entering, it records the
// formats the drag offers (at most 19) and takes each one's data at once; the owner reads them
// with GetDropData during the drag or after the drop, until the next drag enters. Formats are
// the standard clipboard format numbers where a MIME type stands for one (StdFormats names
// them), else numbers registered for the MIME type by name (from 0xC000).
//
// Owned by its Qt parent. Thread: the user-interface thread.

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

class QMimeData;
class QWidget;

namespace pgh {

// Standard clipboard formats 1 to 17 by name; look up with the format number minus 1.
extern const std::array<const char*, 17> StdFormats;

// The MIME type of a clipboard format, and the format number of a MIME type (registered on
// first use when it stands for no standard format).
QString ClipboardFormatToMime(std::uint16_t Format);
std::uint16_t MimeToClipboardFormat(const QString& Mime);
// A format's name as the system gives it: the standard names ("CF_TEXT"), the registered name
// of a registered format ("HTML Format" for text/html, else its MIME type), "??? " and the
// number for a format nobody registered.
std::string ClipboardFormatName(std::uint16_t Format);

// The clipboard HTML description of an HTML fragment (UTF-8) from a page at SourceUrl, as
// programs that copy HTML write it: eight header lines (Version, the byte offsets of the HTML
// and of the fragment, the selection offsets, SourceURL), then the document around the
// fragment. A drag that offers text/html is read as this description under "HTML Format"; the
// source address is the drag's "text/x-moz-url-priv" entry when it has one.
std::string BuildHtmlClipboardDescription(std::string_view Html, std::string_view SourceUrl);

// DROPEFFECT values (the same numbers as Qt's drop actions).
inline constexpr std::int32_t DROPEFFECT_NONE = 0;
inline constexpr std::int32_t DROPEFFECT_COPY = 1;
inline constexpr std::int32_t DROPEFFECT_MOVE = 2;
inline constexpr std::int32_t DROPEFFECT_LINK = 4;
inline constexpr std::uint32_t TYMED_HGLOBAL = 1;
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;

struct TFormatEtc {
    std::uint16_t cfFormat = 0;
    void* ptd = nullptr;
    std::uint32_t dwAspect = DVASPECT_CONTENT;
    std::int32_t lindex = -1;
    std::uint32_t tymed = TYMED_HGLOBAL;
};

struct TVelmDropFormat {
    TFormatEtc FormatEtc;
    bool HasMedium = false;  // data was obtained
    QByteArray Medium;       // the data of the format
    std::uint32_t Size = 0;  // its size in bytes
};

class TVelmDropTarget : public QObject {
  public:
    using TOnDrag_Enter =
        std::function<void(std::int32_t grfKeyState, QPoint pt, std::int32_t& dwEffect)>;
    using TOnDrag_Over = std::function<void(std::int32_t grfKeyState, QPoint pt,
                                            std::int32_t& dwEffect, bool& Accept)>;
    using TOnDrag_Drop =
        std::function<void(std::int32_t grfKeyState, QPoint pt, std::int32_t& dwEffect)>;
    using TOnDrag_Exit = std::function<void(QObject* Sender)>;

    static constexpr int kMaxFormats = 19;

    explicit TVelmDropTarget(QObject* Parent = nullptr);
    ~TVelmDropTarget() override;

    void SetTargetWindow(QWidget* Window);
    void UnSetTargetWindow();
    QWidget* TargetWindow() const { return window_; }
    // The data of entry Index as 8-bit text up to its first zero byte or its end, whichever
    // comes first; empty for an entry without data or out of range.
    std::string GetDropData(std::uint16_t Index) const;
    void Data_Clear();

    HRESULT DragEnter(const QMimeData* Data, std::int32_t grfKeyState, QPoint pt,
                      std::int32_t& dwEffect);
    HRESULT DragOver(std::int32_t grfKeyState, QPoint pt, std::int32_t& dwEffect);
    HRESULT DragLeave();
    HRESULT Drop(const QMimeData* Data, std::int32_t grfKeyState, QPoint pt,
                 std::int32_t& dwEffect);

    std::array<TVelmDropFormat, 20> Formats;
    int FormatCount = 0;
    TOnDrag_Enter OnDrag_Enter;
    TOnDrag_Over OnDrag_Over;
    TOnDrag_Drop OnDrag_Drop;
    TOnDrag_Exit OnDrag_Exit;

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    QPointer<QWidget> window_;
};

class TPghDropTarget : public TVelmDropTarget {
    using TVelmDropTarget::TVelmDropTarget;
};

}  // namespace pgh
