/*
 * Holds the fixed user-visible texts as UTF-8 compile-time constants. The main window wraps each
 * one in QString::fromUtf8 and fills its placeholders through arg, so the number of placeholders
 * in a text must match the arg calls that use it. Texts for menus and actions carry the
 * accelerator letter inside the string itself.
 */
#pragma once
// The fixed user-visible texts of the main program: its window, menus, dialogs and messages
// (UTF-8; "%1", "%2" are filled in with QString::arg, "&" marks a menu accelerator).

namespace pgh::app_texts {

// The main window.
inline constexpr const char* kAppName = "Pagehoard";
// %1 is the active library's name, set on every ActivateLibrary.
inline constexpr const char* kAppTitleWithLibrary = "Pagehoard - %1";
inline constexpr const char* kArticleTab = "文章";
inline constexpr const char* kArticleTabEditing = "文章 (编辑中)";
inline constexpr const char* kSourceTab = "源代码";
inline constexpr const char* kSourceTabEditing = "源代码 (编辑中)";
inline constexpr const char* kAttachmentsDock = "附件";
inline constexpr const char* kBookmarksDock = "书签";
inline constexpr const char* kSearchDock = "搜索结果";
// Placeholder of the search box; pressing Enter searches the current category, content included.
inline constexpr const char* kSearchPlaceholder = "搜索标题和内容";
// The lists' column headers.
inline constexpr const char* kColumnLibrary = "文档库";
inline constexpr const char* kColumnFile = "文件";
inline constexpr const char* kColumnSize = "大小";
inline constexpr const char* kColumnName = "名称";
inline constexpr const char* kColumnModified = "修改时间";
inline constexpr const char* kColumnType = "类型";
inline constexpr const char* kColumnBookmark = "书签";
inline constexpr const char* kColumnMatch = "匹配";
// The main window's messages.
inline constexpr const char* kLibraryFileMissing = "文档库文件不存在: %1";
// %1 the file name, %2 the message of the exception thrown while creating or connecting the
// library.
inline constexpr const char* kCannotOpenLibraryBecause = "无法打开文档库 %1: %2";
inline constexpr const char* kCannotOpenLibrary = "无法打开文档库 %1";
// %1 is the whole pagehoard address whose library file was not found by name.
inline constexpr const char* kLibraryOfAddressNotFound = "找不到地址中的文档库: %1";
// %1 the argument, %2 the exception text raised while resolving it in the library.
inline constexpr const char* kCannotShow = "无法显示 %1: %2";
// Shown when anything, file or not, already exists at a new library's path.
inline constexpr const char* kFileExists = "文件已存在: %1";
inline constexpr const char* kCannotCreateLibrary = "无法创建文档库 %1: %2";
inline constexpr const char* kLibraryRebuilt = "文档库已重建";
inline constexpr const char* kRebuildCancelled = "重建已取消";
// Reported for the rebuild outcome that finds the file in use.
inline constexpr const char* kLibraryInUse = "文档库正被其他程序使用, 未能重建";
// %1 is the message the rebuild dialog returned.
inline constexpr const char* kRebuildFailed = "重建失败: %1";
// %1 is the exception text from saving the article.
inline constexpr const char* kSaveFailed = "保存失败: %1";
// %1 is the exception text from creating or calling the import/export server.
inline constexpr const char* kImpExpUnavailable = "导入导出管理器不可用: %1";
// The question before leaving an article with unsaved edits.
inline constexpr const char* kSaveEditsQuestion = "文章 \"%1\" 已修改, 要保存修改吗?";
inline constexpr const char* kSaveEditsSave = "保存";
inline constexpr const char* kSaveEditsDiscard = "不保存";
inline constexpr const char* kSaveEditsCancel = "取消";

// The menus and the tool bar.
inline constexpr const char* kMenuFile = "文件(&F)";
inline constexpr const char* kMenuRecentLibraries = "最近的文档库";
inline constexpr const char* kMenuEdit = "编辑(&E)";
inline constexpr const char* kMenuArticle = "文章(&A)";
inline constexpr const char* kMenuView = "查看(&V)";
inline constexpr const char* kMenuTools = "工具(&T)";
inline constexpr const char* kMenuHelp = "帮助(&H)";
inline constexpr const char* kToolBar = "工具栏";

// The actions.
inline constexpr const char* kActNewLibrary = "新建文档库(&N)...";
inline constexpr const char* kActOpenLibrary = "打开文档库(&O)...";
inline constexpr const char* kActRefreshLibraries = "刷新文档库列表";
inline constexpr const char* kActRebuildLibrary = "重建文档库(&R)...";
inline constexpr const char* kActExit = "退出(&X)";
inline constexpr const char* kActImport = "导入(&I)...";
inline constexpr const char* kActExport = "导出(&E)...";
inline constexpr const char* kActEBook = "制作电子书(&B)...";
inline constexpr const char* kActEmail = "发送邮件(&M)...";
inline constexpr const char* kActNewCategory = "新建类别(&C)...";
inline constexpr const char* kActNewArticle = "新建文章(&A)...";
inline constexpr const char* kActRename = "重命名(&M)";
inline constexpr const char* kActColor = "标记颜色(&L)...";
inline constexpr const char* kActIcon = "更改图标(&O)...";
inline constexpr const char* kActPassword = "设置密码(&P)...";
inline constexpr const char* kActCut = "剪切(&T)";
inline constexpr const char* kActCopy = "复制(&C)";
inline constexpr const char* kActPaste = "粘贴(&P)";
inline constexpr const char* kActMove = "移动到(&V)...";
inline constexpr const char* kActRecycle = "删除到回收站(&D)";
inline constexpr const char* kActDelete = "彻底删除";
inline constexpr const char* kActRestore = "还原(&R)";
inline constexpr const char* kActEmptyRecycleBin = "清空回收站";
inline constexpr const char* kActBookmark = "添加书签(&K)...";
inline constexpr const char* kActSearch = "搜索(&S)...";
inline constexpr const char* kActProperties = "属性(&R)...";
inline constexpr const char* kActEditArticle = "编辑文章(&E)";
inline constexpr const char* kActSaveArticle = "保存文章(&S)";
inline constexpr const char* kActViewSource = "查看源代码(&U)";
inline constexpr const char* kActOptions = "选项(&O)...";
inline constexpr const char* kActAbout = "关于(&A)...";

// The actions' dialogs, questions and messages.
inline constexpr const char* kNewLibraryTitle = "新建文档库";
inline constexpr const char* kOpenLibraryTitle = "打开文档库";
inline constexpr const char* kLibraryFileFilter = "文档库 (*.pgl)";
inline constexpr const char* kRebuildQuestion = "重建当前文档库吗?";
inline constexpr const char* kNewCategoryTitle = "新建类别";
inline constexpr const char* kNewCategoryPrompt = "名称:";
inline constexpr const char* kNewCategoryName = "新类别";
inline constexpr const char* kNewArticleTitle = "新建文章";
inline constexpr const char* kNewArticlePrompt = "标题:";
inline constexpr const char* kNewArticleName = "新文章";
inline constexpr const char* kRenameTitle = "重命名";
inline constexpr const char* kRenamePrompt = "新名称:";
// %1 is the name that was refused.
inline constexpr const char* kRenameRefused = "无法重命名为 \"%1\"";
inline constexpr const char* kColorTitle = "标记颜色";
inline constexpr const char* kPasswordTitle = "密码";
inline constexpr const char* kPasswordRemovePrompt = "输入当前密码以取消保护:";
inline constexpr const char* kPasswordNewPrompt = "新密码:";
inline constexpr const char* kPasswordNotChanged = "密码未能更改";
inline constexpr const char* kConfirmTitle = "确认";
// Asked before a permanent delete, which skips the recycle bin.
inline constexpr const char* kDeleteQuestion = "彻底删除所选内容吗? 此操作不能撤销。";
inline constexpr const char* kEmptyRecycleBinQuestion = "清空回收站吗? 此操作不能撤销。";
inline constexpr const char* kBookmarkTitle = "添加书签";
inline constexpr const char* kBookmarkPrompt = "书签名称:";

// The rebuild dialog (its title also heads the question before a rebuild).
inline constexpr const char* kRebuildTitle = "重建文档库";
inline constexpr const char* kRebuildCancel = "取消";

// The properties dialog.
inline constexpr const char* kPropertyTitle = "属性";
inline constexpr const char* kPropertyName = "名称:";
inline constexpr const char* kPropertyType = "类型:";
inline constexpr const char* kPropertyAddress = "地址:";
inline constexpr const char* kPropertyPath = "路径:";
inline constexpr const char* kPropertySize = "大小:";
inline constexpr const char* kPropertyContains = "包含:";
// %1 is the number of categories, %2 the number of articles.
inline constexpr const char* kPropertyContainsText = "%1 个类别, %2 篇文章";
// %1 is the byte count.
inline constexpr const char* kPropertyBytes = "%1 字节";
inline constexpr const char* kPropertyCreated = "创建时间:";
inline constexpr const char* kPropertyModified = "修改时间:";
inline constexpr const char* kPropertyOriginalUrl = "原始地址:";
inline constexpr const char* kPropertyAttachments = "附件数:";
inline constexpr const char* kPropertyComment = "备注:";
inline constexpr const char* kPropertyColor = "颜色:";
inline constexpr const char* kPropertyIcon = "图标:";
inline constexpr const char* kPropertyChange = "更改...";
inline constexpr const char* kPropertyChooseColor = "标记颜色";
inline constexpr const char* kPropertyEmptyName = "名称不能为空";
// %1 the requested name, %2 the reason.
inline constexpr const char* kPropertyRenameFailed = "无法重命名为 \"%1\": %2";
// %1 is the reason the properties could not be stored.
inline constexpr const char* kPropertyStoreFailed = "未能保存属性: %1";
inline constexpr const char* kPropertyOk = "确定";
inline constexpr const char* kPropertyCancel = "取消";

// The automation object that other programs call, and the program's start.
inline constexpr const char* kAutomationDescription = "Pagehoard Application";
// Message of the exception InvokeCmd throws when no window handler is set.
inline constexpr const char* kAutomationWindowClosed = "the main window has closed";
// Printed to standard error when the handover fails; that start then exits with code 1.
inline constexpr const char* kStartNoAnswer = "pagehoard-app: the running instance did not answer";
// Printed when Publish fails; the window still opens.
inline constexpr const char* kStartCannotPublish =
    "pagehoard-app: cannot offer the automation object on the bus";

}  // namespace pgh::app_texts
