/*
 * Builds an attachment record for the article's ID and adds it with the given bytes through
 * IPghArticle. The result is null when the service refuses the add, for example for a duplicate
 * name.
 */
#include "runtime/tests/model/model_fixture.h"
#include "runtime/model/new_records.h"

#include "platform/com/content_variants.h"
#include "platform/datetime/date_time.h"

namespace pgh::testing {

TPghResPtr ModelTest::AddAttachment(IPghBaseResource* article, std::u16string_view name,
                                    const std::string& bytes) {
    const TNewAttachmentRecord record(article->GetID(), name, false);
    return TPghResPtr(article).Query<IPghArticle>()->AddAttachment(record.Info(),
                                                                   BytesToVariant(bytes));
}

}  // namespace pgh::testing
