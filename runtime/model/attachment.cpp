/*
 * Models one attachment of an article: its record is read at construction, and its content comes
 * from the service as a byte array. Size and text detection are both computed from that byte
 * array. Renaming is checked against the other attachments of the parent article before
 * TTreeResource::SetName is called. Icon, colour, parent and content setters store nothing and at
 * most report an update.
 */
#include "runtime/model/attachment.h"

#include <algorithm>

#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/model/info_copy.h"
#include "runtime/model/resource_url.h"

namespace pgh {

bool IsTextContent(std::string_view Content) {
    if (Content.empty()) return false;
    // Only the first 101 bytes are checked. For example, "a\tb\r\n" counts as text because bytes 8
    // to 13 and 31 are allowed, while content starting with byte 1 does not.
    const std::string_view head = Content.substr(0, 101);
    return std::none_of(head.begin(), head.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 8 || (b >= 14 && b <= 30);
    });
}

TPghAttachment::TPghAttachment(TPghLibrary* Library, std::int32_t ID) : TTreeResource(Library, ID) {
    WriteLog("create IPghAttachment ID=" + std::to_string(ID));
    ReadRecord();
}

TPghAttachment::~TPghAttachment() {
    WriteLog("destroy IPghAttachment ID=" + std::to_string(id_));
}

void TPghAttachment::ReadRecord() {
    ComCheck(Service()->GetAttachmentInfo(id_, info_.Out()));
}

void TPghAttachment::SetName(std::u16string_view Name) {
    // The check runs only when the name actually changes and a parent article is found. Renaming
    // to the current name skips the lookup.
    if (Name != GetName())
        if (TPghResPtr article = GetParent()) {
            TPghResPtr same = article->GetSubResourceByName(kResTypeAttachment, Name);
            // A hit with this attachment's own ID is not a clash; only a different attachment with
            // that name is refused.
            if (same && same->GetID() != id_)
                throw ComError(E_INVALIDARG, "the article already has an attachment named \"" +
                                                 Utf16ToUtf8(Name) + "\"");
        }
    TTreeResource::SetName(Name);
}

std::u16string TPghAttachment::GetResUrl() {
    TPghResPtr article = GetParent();
    // Unlike an article URL, this one gets no trailing slash; it ends with the file name, for
    // example L + "A/X/f.txt".
    return (article ? article->GetResUrl() : std::u16string()) + GetName();
}

std::u16string TPghAttachment::GetVisitUrl() {
    return LibraryVisitUrl(Lib()->GetDataFileName()) + u"Attachment=" + DecimalText(id_);
}

Variant TPghAttachment::GetContent() {
    Variant content;
    ComCheck(Service()->GetAttachmentContent(id_, content.Out()));
    return content;
}

TPghResPtr TPghAttachment::GetParent() {
    return Lib()->GetResByID(kResTypeArticle, info_->ParentID);
}

std::int32_t TPghAttachment::GetSize() {
    try {
        // Content that is not a byte array counts as size 0, and so does any exception raised
        // while fetching it.
        return static_cast<std::int32_t>(VariantToBytes(GetContent()).value_or("").size());
    } catch (const std::exception&) {
        return 0;
    }
}

void TPghAttachment::GetAttaInfo(TPghAttachmentInfo* Info) {
    CopyInfo(*info_, Info);
}

bool TPghAttachment::GetIsTextFile() {
    // Empty or non-byte content gives false, since IsTextContent refuses empty input.
    return IsTextContent(VariantToBytes(GetContent()).value_or(""));
}

}  // namespace pgh
