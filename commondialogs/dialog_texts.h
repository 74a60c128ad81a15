/*
 * The fixed UTF-8 texts of the common dialogs, held as inline constexpr pointers so every
 * including file shares one definition; callers convert them with QString::fromUtf8. They are
 * grouped by use: the about box and shared buttons, the options dialog's labels, and the resource
 * chooser's title. kChooseFolder is also converted to the system code page for the folder picker's
 * prompt.
 */
#pragma once
// The fixed texts of the common dialogs (UTF-8).

namespace pgh::dialog_texts {

inline constexpr const char* kAboutTitle = "关于 Pagehoard";
inline constexpr const char* kProductName = "Pagehoard";
inline constexpr const char* kProductVersion = "版本 2.0";
inline constexpr const char* kProductCopyright = "网页收藏与管理";
inline constexpr const char* kOk = "确定";
inline constexpr const char* kCancel = "取消";

inline constexpr const char* kOptionsTitle = "选项";
inline constexpr const char* kSearchPath = "资料库搜索路径:";
// Placeholder of the search path edit; the add-folder handler joins folders with the same ";".
inline constexpr const char* kSearchPathHint = "用 \";\" 分隔多个文件夹";
inline constexpr const char* kAddFolder = "添加文件夹...";
inline constexpr const char* kChooseFolder = "选择资料库所在的文件夹";
inline constexpr const char* kCurrentLibrary = "当前资料库:";
inline constexpr const char* kDownloadAttas = "保存文章时下载附件";
inline constexpr const char* kAttaList = "附件类型:";
inline constexpr const char* kHtmlTags = "HTML标签:";
inline constexpr const char* kSmtpServer = "SMTP服务器:";
inline constexpr const char* kSmtpPort = "端口:";
inline constexpr const char* kNeedLogin = "服务器需要身份验证";
inline constexpr const char* kUserName = "用户名:";
inline constexpr const char* kPassword = "密码:";
inline constexpr const char* kSelfEmail = "电子邮件地址:";

inline constexpr const char* kChooseResourceTitle = "选择资源";

}  // namespace pgh::dialog_texts
