/*
 * Holds the fixed user-visible strings of the e-mail dialog, the import-article dialog, the export
 * progress and result messages and the import/export wizard as UTF-8 constants, plus one byte
 * limit. Callers turn them into QString with fromUtf8, or into the system code page before passing
 * them to 8-bit interfaces such as the message box.
 */
#pragma once
// The fixed user-visible texts of the import and export manager's dialogs (UTF-8; converted to
// the system code page where the suite's 8-bit strings need them).

#include <cstddef>

namespace pgh::impexp_texts {

// The e-mail dialog.
inline constexpr const char* kEmailCaption = "通过Email发送文章";
// Field labels of the e-mail dialog; the constant names give each field.
inline constexpr const char* kEmailTo = "收件人";
inline constexpr const char* kEmailCc = "抄送";
inline constexpr const char* kEmailSubject = "主题";
inline constexpr const char* kEmailMessage = "内容";
inline constexpr const char* kEmailAttachments = "附件";
inline constexpr const char* kEmailHtmlFormat = "使用超文本格式发送";
inline constexpr const char* kEmailSend = "发送";
inline constexpr const char* kEmailAddAttachment = "增加附件";
inline constexpr const char* kEmailDeleteAttachment = "删除附件";
inline constexpr const char* kEmailSettings = "邮件设置";
// kEmailSent and kEmailNotSent are the dialog's two result messages.
inline constexpr const char* kEmailSent = "邮件发送成功!";
inline constexpr const char* kEmailNotSent = "邮件发送失败!";
inline constexpr const char* kInformation = "信息";
// kError is also the caption of every error box the import-article form shows.
inline constexpr const char* kError = "错误";
inline constexpr const char* kOpenTitle = "Open";
// The filter holds two fields separated by "|", both "*.*".
inline constexpr const char* kAllFilesFilter = "*.*|*.*";

// The import-article dialog.
inline constexpr const char* kImportCaption = "导入文章";
// Tab captions of the form's page control, in tab order; the preview tab is added but kept hidden.
inline constexpr const char* kImportLibraryPage = "资料库";
inline constexpr const char* kImportNodePage = "节点";
inline constexpr const char* kImportOptionsPage = "选项";
inline constexpr const char* kImportCommentPage = "注释";
inline constexpr const char* kImportPreviewPage = "预览";
// Column headers of the library list: name, file and size.
inline constexpr const char* kImportLibName = "资料库名称";
inline constexpr const char* kImportLibFile = "文件";
inline constexpr const char* kImportLibSize = "大小";
inline constexpr const char* kImportTitle = "新文章标题";
inline constexpr const char* kImportUrl = "原始网址";
// kImportNewCategoryName is the name the new-category button gives the category it adds to the
// tree.
inline constexpr const char* kImportNewCategory = "新建类别";
inline constexpr const char* kImportNewCategoryName = "新类别";
inline constexpr const char* kImportDownload = "下载以下附件";
inline constexpr const char* kImportCheckAll = "全选";
inline constexpr const char* kImportUncheckAll = "全不选";
inline constexpr const char* kImportDefault = "缺省";
// Caption of the check box that decides whether the page's references are rewritten to local names
// and its files queued.
inline constexpr const char* kImportReplaceLinks = "将相对连接替换为本地连接";
inline constexpr const char* kImportOk = "确定";
inline constexpr const char* kImportCancel = "取消";
inline constexpr const char* kImportRun = "运行Pagehoard";
inline constexpr const char* kImportHelp = "帮助";
// Shown when OK or a double-click in the tree finds no category selected.
inline constexpr const char* kImportNoCategory = "必须选择一个类别!";
// Ends in a space because the current date and time text is appended to it to make the download
// tasks' comment.
inline constexpr const char* kImportAddedBy = "Added by Pagehoard at ";
// Has no leading "#", so the help viewer opens the help file instead of a pop-up; ShowKeyword does
// not pass the keyword on, so the part after "#" does not choose a place in the file.
inline constexpr const char* kImportHelpTopic = "catandart.html#addarticle";
// Starts with "#", so F1 in the title box shows the rest of the text as a pop-up beside it.
inline constexpr const char* kImportTitleHelp = "#在这里输入文章的标题";
// The most bytes of clipboard text that "..." puts into the title box.
inline constexpr std::size_t kImportTitlePasteBytes = 29;
// Export and import.
inline constexpr const char* kExpCollectArticle = "正在收集文章信息...";
// Progress and result messages of the export paths; each file format has a success and a failure
// text.
inline constexpr const char* kExpCollectAttachments = "正在收集附件信息...";
inline constexpr const char* kExpAttachment = "正在导出附件...";
inline constexpr const char* kExpAnalyseHtml = "正在分析html文件...";
inline constexpr const char* kExpTextDone = "导出文章到文本文件成功.";
inline constexpr const char* kExpTextFailed = "导出文章到文本文件失败.";
inline constexpr const char* kExpHtmlDone = "导出文章到html文件成功";
inline constexpr const char* kExpHtmlFailed = "导出文章到html文件失败.";
inline constexpr const char* kExpMhtDone = "导出文章到mht文件成功.";
inline constexpr const char* kExpMhtFailed = "导出文章到mht文件失败!";
inline constexpr const char* kExpEmlDone = "导出文章到eml文件成功.";
inline constexpr const char* kExpEmlFailed = "导出文章到eml文件失败!";
// Steps and result of exporting a category into a folder.
inline constexpr const char* kExpCollectCategories = "正在收集类别信息...";
inline constexpr const char* kExpCategory = "正在导出类别...";
inline constexpr const char* kExpFolderDone = "导出类别到目录成功.";
// Not among the original texts: a folder export where an article could not be written.
inline constexpr const char* kExpFolderFailed = "导出类别到目录失败!";
// Steps and results of the chm e-book export.
inline constexpr const char* kChmPrepare = "准备文件...";
inline constexpr const char* kChmTempFiles = "生成临时文件...";
inline constexpr const char* kChmMaking = "正在制作chm电子书...";
inline constexpr const char* kChmDeleting = "删除临时文件...";
inline constexpr const char* kChmDone = "导出chm电子书成功.";
inline constexpr const char* kChmFailed = "导出chm电子书失败!";
inline constexpr const char* kChmDoneBox = "导出chm电子书成功!!";
// kChmFailedBox has exactly the same text as kChmFailed; only the success pair differs, in its
// closing punctuation.
inline constexpr const char* kChmFailedBox = "导出chm电子书失败!";
// Ends in a colon, so whatever follows it reads as the list it introduces.
inline constexpr const char* kChmErrorArticles =
    "出现此种情况一般是因为部分文章导致了编译错误,导致此错误的文章可能是:";
inline constexpr const char* kChmCompileError = "在制作chm电子书的过程中发生了错误!";
inline constexpr const char* kChmCompiling = "正在编译chm文件...";
inline constexpr const char* kChmDeletingTitle = "Deleting tempory files...";

// The import/export wizard.
inline constexpr const char* kWizardCaption = "导入/导出";
// The wizard's title and description for each direction.
inline constexpr const char* kWizardImportTitle = "Pagehoard资料导入向导";
inline constexpr const char* kWizardImportDescription =
    "这个向导将帮助您将外部资料导入到Pagehoard中.";
inline constexpr const char* kWizardExportTitle = "Pagehoard资料导出向导";
inline constexpr const char* kWizardExportDescription = "这个向导将帮助您导出Pagehoard中的资料.";
inline constexpr const char* kWizardChoose = "选择类别/文章";
inline constexpr const char* kWizardExport = "导出";
inline constexpr const char* kWizardImport = "导入";
// File-type choices of the export page; most carry their file pattern in parentheses.
inline constexpr const char* kWizardAsText = "导出为文本文件(*.txt)";
inline constexpr const char* kWizardAsHtml = "导出为html文件(*.thml)";
inline constexpr const char* kWizardAsMht = "导出为mht文件(*.mht)";
inline constexpr const char* kWizardAsEml = "导出为eml文件(*.eml)";
inline constexpr const char* kWizardToFolder = "导出到目录";
inline constexpr const char* kWizardAsChm = "导出为chm电子书(*.chm)";
inline constexpr const char* kWizardStripTags = "去掉html标签";
inline constexpr const char* kWizardWithAttachments = "导入相关的附件";
inline constexpr const char* kWizardCharsetType = "编码类型";
inline constexpr const char* kWizardCharset = "编码";
inline constexpr const char* kWizardMailAddress = "邮件地址";
inline constexpr const char* kWizardSubject = "主题";
inline constexpr const char* kWizardExportType = "导出类型";
// The two formats offered for a folder export.
inline constexpr const char* kWizardFolderHtml = "导出为Html文件(*.html)";
inline constexpr const char* kWizardFolderMht = "导出为Mht文件(*.mht)";
inline constexpr const char* kWizardOpenFolder = "导出完成后打开目标文件夹";
inline constexpr const char* kWizardStatus = "状态";
// Navigation buttons; the back and next captions carry arrow marks in their text.
inline constexpr const char* kWizardBack = "< 上一步";
inline constexpr const char* kWizardNext = "下一步 >";
inline constexpr const char* kWizardFinish = "完成";
// Questions asked when a target file exists or a path is missing, and the message for a folder
// that could not be made.
inline constexpr const char* kWizardOverwrite = "文件已经存在,要覆盖吗?";
inline constexpr const char* kWizardConfirm = "请确认";
inline constexpr const char* kWizardCreateFolder = "路径不存在,要创建吗?";
inline constexpr const char* kWizardCannotCreate = "无法创建指定的目录!";
inline constexpr const char* kWizardFileName = "文件名";
inline constexpr const char* kWizardChmTitle = "Chm电子书标题";
inline constexpr const char* kWizardFullText = "包含全文搜索引擎";
inline constexpr const char* kWizardOpenChm = "导出完成后打开导出的chm电子书";
// Texts of the file-import side of the wizard.
inline constexpr const char* kImportChooseFile = "选择要导入的文件";
inline constexpr const char* kImportToCategory = "导入到类别";
inline constexpr const char* kFileImportTitle = "文章标题";
inline constexpr const char* kImportWithFiles = "导入文件相关的附件";
inline constexpr const char* kImportNotText = "要导入的文件不是文本文件,要继续吗?";
// Not among the original texts: the file to import cannot be read. %1 the file, %2 the reason.
inline constexpr const char* kImportCannotRead = "无法读取要导入的文件 %1: %2";
// The reason when the name is that of a folder, a pipe or a device.
inline constexpr const char* kImportNotPlainFile = "不是普通文件";

}  // namespace pgh::impexp_texts
