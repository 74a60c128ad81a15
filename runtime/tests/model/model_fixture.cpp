#include "runtime/tests/model/model_fixture.h"

#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"

namespace pgh::testing {

TPghResPtr ModelTest::AddAttachment(IPghBaseResource* article, std::u16string_view name,
                                    const std::string& bytes) {
    Bstr text(name), empty;
    TPghAttachmentInfo info{};
    info.Name = text.Get();
    info.CreateTime = info.ModifyTime = Now();
    info.Password = empty.Get();
    info.Comment = empty.Get();
    info.ParentID = article->GetID();
    return TPghResPtr(article).Query<IPghArticle>()->AddAttachment(info, BytesToVariant(bytes));
}

}  // namespace pgh::testing
