#pragma once
// One library's work as the benchmark runs it, against the data service and against SQLite.
// Both sides store the same bytes: article HTML as it is, attachments in the content envelope.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pgh::bench {

class ILibraryWork {
  public:
    virtual ~ILibraryWork() = default;
    virtual const char* Name() const = 0;
    // Creates a new library at path and opens it.
    virtual void Create(const std::string& path) = 0;
    // Opens an existing library, as a program that starts later does.
    virtual void Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual std::int32_t AddCategory(const std::string& name, std::int32_t parent) = 0;
    virtual std::int32_t AddArticle(const std::string& name, std::int32_t parent,
                                    const std::string& html) = 0;
    virtual std::int32_t AddAttachment(std::int32_t article, const std::string& name,
                                       const std::string& bytes) = 0;
    virtual std::vector<std::int32_t> ListArticles(std::int32_t category) = 0;
    // Reads the article's record as the object model gets it; returns a checksum of it.
    virtual std::uint64_t ReadArticleInfo(std::int32_t id) = 0;
    // The article's HTML as wide text; returns its length in characters.
    virtual std::uint64_t ReadArticleContent(std::int32_t id) = 0;
    virtual void Rename(std::int32_t res_type, std::int32_t id, const std::string& name) = 0;
    virtual void Recycle(std::int32_t id) = 0;
    virtual void Restore(std::int32_t id) = 0;
    // Tidies and compacts the closed library file at path.
    virtual void Rebuild(const std::string& path) = 0;
};

// The data service through CoCreateInstance of the module at module_path (registered first in
// the registry under PAGEHOARD_HOME).
std::unique_ptr<ILibraryWork> MakeServiceWork(const std::string& module_path);
std::unique_ptr<ILibraryWork> MakeSqliteWork();

}  // namespace pgh::bench
