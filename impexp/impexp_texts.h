#pragma once
// The fixed user-visible texts of the import and export manager's dialogs (UTF-8; converted to
// the system code page where the suite's 8-bit strings need them).

#include <cstddef>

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

// The import-article dialog.
inline constexpr const char* kImportCaption = "导入文章";
inline constexpr const char* kImportLibraryPage = "资料库";
inline constexpr const char* kImportNodePage = "节点";
inline constexpr const char* kImportOptionsPage = "选项";
inline constexpr const char* kImportCommentPage = "注释";
inline constexpr const char* kImportPreviewPage = "预览";
inline constexpr const char* kImportLibName = "资料库名称";
inline constexpr const char* kImportLibFile = "文件";
inline constexpr const char* kImportLibSize = "大小";
inline constexpr const char* kImportTitle = "新文章标题";
inline constexpr const char* kImportUrl = "原始网址";
inline constexpr const char* kImportNewCategory = "新建类别";
inline constexpr const char* kImportNewCategoryName = "新类别";
inline constexpr const char* kImportDownload = "下载以下附件";
inline constexpr const char* kImportCheckAll = "全选";
inline constexpr const char* kImportUncheckAll = "全不选";
inline constexpr const char* kImportDefault = "缺省";
inline constexpr const char* kImportReplaceLinks = "将相对连接替换为本地连接";
inline constexpr const char* kImportOk = "确定";
inline constexpr const char* kImportCancel = "取消";
inline constexpr const char* kImportRun = "运行Pagehoard";
inline constexpr const char* kImportHelp = "帮助";
inline constexpr const char* kImportNoCategory = "必须选择一个类别!";
inline constexpr const char* kImportAddedBy = "Added by Pagehoard at ";
inline constexpr const char* kImportHelpTopic = "catandart.html#addarticle";
inline constexpr const char* kImportTitleHelp = "#在这里输入文章的标题";
// The most bytes of clipboard text that "..." puts into the title box.
inline constexpr std::size_t kImportTitlePasteBytes = 29;

}  // namespace pgh::impexp_texts
