/*
 * Holds the fixed texts of the bookmark plug-in: the form and column captions, the help strings,
 * the action captions and hints, the dangling-bookmark confirmation, and the registration record.
 */
#pragma once
// The bookmark plug-in's fixed texts (UTF-8 source; shown through QString::fromUtf8, passed to
// the message boxes in the system code page).

namespace pgh::bookmark_texts {

// Window title of the form; the plug-in test expects it after loading.
inline constexpr const char* kFormCaption = "Bookmark";
inline constexpr const char* kFontName = "宋体";
// Returned by ServerName for every index, and shown by the host as the name of the single page.
inline constexpr const char* kServerName = "书签";

inline constexpr const char* kNameLabel = "书签名称";
inline constexpr const char* kExistingLabel = "已存在的书签";
inline constexpr const char* kColumnName = "名称";
inline constexpr const char* kColumnType = "类型";
inline constexpr const char* kColumnModified = "修改时间";

inline constexpr const char* kNameHelp = "#在这里输入书签名称";
inline constexpr const char* kAddHelp = "#添加书签";
inline constexpr const char* kListHelp = "#已存在的书签";
inline constexpr const char* kShowHelp = "#显示书签";
inline constexpr const char* kRenameHelp = "#重命名书签";
inline constexpr const char* kRemoveHelp = "#删除书签";

inline constexpr const char* kActionCategory = "Bookmark";
// Caption and hint of each action.
inline constexpr const char* kActBookmark = "书签";
inline constexpr const char* kActAdd = "添加";
inline constexpr const char* kActAddHint = "添加到书签";
inline constexpr const char* kActRemove = "删除";
inline constexpr const char* kActRemoveHint = "删除书签";
inline constexpr const char* kActLocate = "显示";
inline constexpr const char* kActRename = "重命名";
inline constexpr const char* kActExisting = "已存在书签";
inline constexpr const char* kActExistingHint = "已经存在的书签";

inline constexpr const char* kConfirmCaption = "确认";
// Shown under kConfirmCaption when Locate finds that a bookmark's target no longer exists.
inline constexpr const char* kDanglingQuestion = "此书签指向的文章/类别不存在,是否要删除此书签?";

// Registration record.
inline constexpr const char16_t* kPluginCaption = u"BookMark";
// UTF-16, unlike the rest, because RegisterBookMarkPlugin builds Bstr values from these two
// strings.
inline constexpr const char16_t* kPluginDescription = u"Pagehoard BookMark";

}  // namespace pgh::bookmark_texts
