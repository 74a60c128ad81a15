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

}  // namespace pgh::impexp_texts
