#include "runtime/services/res_type_names.h"

#include "platform/text/code_page.h"

namespace pgh {

// The two lists differ on purpose: the 8-bit one has no names for attachments and templates and
// calls code 5 a bookmark; the wide one names attachments and templates but not bookmarks.
std::string FormatResTypeName(std::int32_t ResType) {
    const char16_t* name = u"";
    switch (ResType) {
        case 0:
            name = u"文章";
            break;
        case 1:
            name = u"类别";
            break;
        case 4:
            name = u"图标";
            break;
        case 5:
            name = u"书签";
            break;
        case 6:
            name = u"资料库";
            break;
        case 7:
            name = u"最近新加";
            break;
        case 8:
            name = u"回收站";
            break;
        default:
            break;
    }
    return Utf16ToSystem(name);
}

std::u16string GetPghResTypeName(std::int32_t ResType) {
    switch (ResType) {
        case 0:
            return u"文章";
        case 1:
            return u"类别";
        case 2:
            return u"附件";
        case 3:
            return u"模板";
        case 4:
            return u"图标";
        case 6:
            return u"资料库";
        case 7:
            return u"最近新加";
        case 8:
            return u"回收站";
        default:
            return u"未知";
    }
}

}  // namespace pgh
