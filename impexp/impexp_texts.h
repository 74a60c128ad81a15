#pragma once
// The fixed user-visible texts of the import and export manager's dialogs (UTF-8; converted to
// the system code page where the suite's 8-bit strings need them).

namespace pgh::impexp_texts {

// The e-mail dialog.
inline constexpr const char* kEmailCaption = "通过Email发送文章";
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
inline constexpr const char* kEmailSent = "邮件发送成功!";
inline constexpr const char* kEmailNotSent = "邮件发送失败!";
inline constexpr const char* kInformation = "信息";
inline constexpr const char* kError = "错误";
inline constexpr const char* kOpenTitle = "Open";
inline constexpr const char* kAllFilesFilter = "*.*|*.*";

// Export and import.
inline constexpr const char* kExpCollectArticle = "正在收集文章信息...";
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
inline constexpr const char* kExpCollectCategories = "正在收集类别信息...";
inline constexpr const char* kExpCategory = "正在导出类别...";
inline constexpr const char* kExpFolderDone = "导出类别到目录成功.";
// Not among the original texts: a folder export where an article could not be written.
inline constexpr const char* kExpFolderFailed = "导出类别到目录失败!";
inline constexpr const char* kChmPrepare = "准备文件...";
inline constexpr const char* kChmTempFiles = "生成临时文件...";
inline constexpr const char* kChmMaking = "正在制作chm电子书...";
inline constexpr const char* kChmDeleting = "删除临时文件...";
inline constexpr const char* kChmDone = "导出chm电子书成功.";
inline constexpr const char* kChmFailed = "导出chm电子书失败!";
inline constexpr const char* kChmDoneBox = "导出chm电子书成功!!";
inline constexpr const char* kChmFailedBox = "导出chm电子书失败!";
inline constexpr const char* kChmErrorArticles =
    "出现此种情况一般是因为部分文章导致了编译错误,导致此错误的文章可能是:";
inline constexpr const char* kChmCompileError = "在制作chm电子书的过程中发生了错误!";
inline constexpr const char* kChmCompiling = "正在编译chm文件...";
inline constexpr const char* kChmDeletingTitle = "Deleting tempory files...";

// The import/export wizard.
inline constexpr const char* kWizardCaption = "导入/导出";
inline constexpr const char* kWizardChoose = "选择类别/文章";
inline constexpr const char* kWizardExport = "导出";
inline constexpr const char* kWizardImport = "导入";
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
inline constexpr const char* kWizardFolderHtml = "导出为Html文件(*.html)";
inline constexpr const char* kWizardFolderMht = "导出为Mht文件(*.mht)";
inline constexpr const char* kWizardOpenFolder = "导出完成后打开目标文件夹";
inline constexpr const char* kWizardStatus = "状态";
inline constexpr const char* kWizardBack = "< 上一步";
inline constexpr const char* kWizardNext = "下一步 >";
inline constexpr const char* kWizardFinish = "完成";
inline constexpr const char* kWizardOverwrite = "文件已经存在,要覆盖吗?";
inline constexpr const char* kWizardConfirm = "请确认";
inline constexpr const char* kWizardCreateFolder = "路径不存在,要创建吗?";
inline constexpr const char* kWizardCannotCreate = "无法创建指定的目录!";
inline constexpr const char* kWizardFileName = "文件名";
inline constexpr const char* kWizardChmTitle = "Chm电子书标题";
inline constexpr const char* kWizardFullText = "包含全文搜索引擎";
inline constexpr const char* kWizardOpenChm = "导出完成后打开导出的chm电子书";
inline constexpr const char* kImportChooseFile = "选择要导入的文件";
inline constexpr const char* kImportToCategory = "导入到类别";
inline constexpr const char* kImportTitle = "文章标题";
inline constexpr const char* kImportWithFiles = "导入文件相关的附件";
inline constexpr const char* kImportNotText = "要导入的文件不是文本文件,要继续吗?";

}  // namespace pgh::impexp_texts
