#include "Platform/Pdf/PdfRewrite.h"

// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4

#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/QpdfSupport_p.h"

#include <QCryptographicHash>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zv::pdf {

namespace {

// The attributes a page takes from the nodes above it in the page tree.
constexpr const char* inheritedKeys[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};

// Deeper page trees are flattened, so qpdf (which walks the tree recursively) never sees them.
constexpr size_t soundDepth = 32;

struct PageTree {
    std::vector<QPDFObjectHandle> pages;  // each page once, in order, with what it inherits set on it
    std::vector<QPDFObjectHandle> listed; // as Poppler reads them: a page listed again counts again
    bool sound = true; // nothing skipped, repeated, direct or mistyped, the root's /Count right
};

// A kid is a page when it is typed /Page or has no /Kids, as Poppler reads it.
bool isPage(QPDFObjectHandle& node) { return node.isDictionaryOfType("/Page") || !node.hasKey("/Kids"); }

// The pages a walk of the page tree finds. Kids that are no dictionary (dangling references among
// them) and nodes met before (repeated entries, loops) are skipped. The walk keeps its own stack.
PageTree walkPageTree(QPDF& pdf)
{
    PageTree tree;
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    if (!root.isDictionary()) {
        tree.sound = false;
        return tree;
    }
    if (isPage(root)) {
        tree.pages = tree.listed = {root};
        tree.sound = false;
        return tree;
    }
    struct Level {
        QPDFObjectHandle kids;
        int next = 0;
        std::map<std::string, QPDFObjectHandle> inherited;
    };
    std::vector<Level> stack;
    std::set<QPDFObjGen> seen;
    auto enter = [&](QPDFObjectHandle node, std::map<std::string, QPDFObjectHandle> inherited) {
        for (const char* key : inheritedKeys)
            if (node.hasKey(key))
                inherited[key] = node.getKey(key);
        if (!node.isIndirect() || !node.isDictionaryOfType("/Pages") || !node.getKey("/Kids").isArray() ||
            stack.size() >= soundDepth)
            tree.sound = false;
        stack.push_back(Level{node.getKey("/Kids"), 0, std::move(inherited)});
    };
    if (root.isIndirect())
        seen.insert(root.getObjGen());
    enter(root, {});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (!level.kids.isArray() || level.next >= level.kids.getArrayNItems()) {
            stack.pop_back();
            continue;
        }
        QPDFObjectHandle kid = level.kids.getArrayItem(level.next++);
        if (!kid.isDictionary()) {
            tree.sound = false;
            continue;
        }
        const bool page = isPage(kid);
        if (kid.isIndirect() && !seen.insert(kid.getObjGen()).second) {
            tree.sound = false;
            if (page)
                tree.listed.push_back(kid);
            continue;
        }
        if (!page) {
            std::map<std::string, QPDFObjectHandle> inherited = level.inherited;
            enter(kid, std::move(inherited));
            continue;
        }
        if (!kid.isIndirect() || !kid.isDictionaryOfType("/Page") || kid.hasKey("/Kids"))
            tree.sound = false;
        for (const auto& [key, value] : level.inherited)
            if (!kid.hasKey(key))
                kid.replaceKey(key, value);
        tree.pages.push_back(kid);
        tree.listed.push_back(kid);
    }
    QPDFObjectHandle count = root.getKey("/Count");
    if (!count.isInteger() || count.getIntValue() != (long long)tree.pages.size())
        tree.sound = false;
    return tree;
}

// Gives the document one /Pages node whose kids are `pages`; a page listed again becomes a copy.
void flattenPageTree(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages)
{
    QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    std::set<QPDFObjGen> used;
    for (QPDFObjectHandle page : pages) {
        if (!page.isIndirect())
            page = pdf.makeIndirectObject(page);
        else if (!used.insert(page.getObjGen()).second)
            page = pdf.makeIndirectObject(page.shallowCopy());
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/Parent", root);
        page.removeKey("/Kids");
        page.removeKey("/Count");
        kids.appendItem(page);
    }
    root.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    root.replaceKey("/Kids", kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger((long long)pages.size()));
    pdf.getRoot().replaceKey("/Pages", root);
    pdf.updateAllPagesCache();
}

// "/ABCDEF+Font" with a tag made from the font's name; none for a name without a subset tag.
std::optional<std::string> withStableSubsetTag(const std::string& name)
{
    if (name.size() < 9 || name[0] != '/' || name[7] != '+')
        return std::nullopt;
    for (size_t i = 1; i < 7; ++i)
        if (name[i] < 'A' || name[i] > 'Z')
            return std::nullopt;
    const std::string font = name.substr(8);
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(font), QCryptographicHash::Sha256);
    std::string tag = "/";
    for (int i = 0; i < 6; ++i)
        tag += char('A' + quint8(hash[i]) % 26);
    return tag + "+" + font;
}

} // namespace

std::optional<int> unlockedPageCount(const QByteArray& data)
{
    const Document doc = Document::open(data);
    if (!doc.isValid() || doc.isLocked())
        return std::nullopt;
    return doc.pageCount();
}

std::optional<QByteArray> removingPage(const QByteArray& data, int index)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document.pdf", data.constData(), size_t(data.size()));
        checkStructure(pdf);
        QPDFPageDocumentHelper pages(pdf);
        const std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
        if (index < 0 || size_t(index) >= all.size())
            return std::nullopt;
        QPDFPageObjectHelper page = all[size_t(index)];

        QPDFAcroFormDocumentHelper forms(pdf);
        if (forms.hasAcroForm()) {
            std::set<QPDFObjGen> fields;
            for (auto& field : forms.getFormFieldsForPage(page))
                fields.insert(field.getObjectHandle().getObjGen());
            if (!fields.empty())
                forms.removeFormFields(fields);
        }

        const QPDFObjGen removed = page.getObjectHandle().getObjGen();
        pages.removePage(page);
        // Whatever still points at the page (link destinations, outline entries, structure
        // elements) now points at null, so none of its content is reachable when written.
        pdf.replaceObject(removed, QPDFObjectHandle::newNull());

        return writeChecked(pdf, qint64(all.size()) - 1,
                            [](QPDFWriter& writer) { writer.setObjectStreamMode(qpdf_o_generate); }, data.size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> withSoundPageTree(const QByteArray& data)
{
    const Document shown = Document::open(data);
    if (!shown.isValid() || shown.isLocked() || shown.pageCount() <= 0)
        return std::nullopt;
    const qint64 pageCount = shown.pageCount();
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("scan.pdf", data.constData(), size_t(data.size()));
        checkStructure(pdf);
        PageTree tree = walkPageTree(pdf);
        // Each page once where that gives what Poppler showed; else as Poppler lists them.
        const std::vector<QPDFObjectHandle>* pages = qint64(tree.pages.size()) == pageCount ? &tree.pages
                                                     : qint64(tree.listed.size()) == pageCount ? &tree.listed
                                                                                                 : nullptr;
        if (!pages)
            return std::nullopt;
        if (tree.sound && qint64(pdf.getAllPages().size()) == pageCount) {
            bool loads = true;
            for (int i = 0; loads && i < pageCount; ++i)
                loads = shown.page(i).has_value();
            if (loads)
                return data;
        }
        flattenPageTree(pdf, *pages);
        return writeChecked(pdf, pageCount, [](QPDFWriter& writer) {
            // Scanned images pass through as they are.
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setCompressStreams(true);
            writer.setDeterministicID(true);
        }, data.size() + data.size() / 8);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> reproducibleCopy(const QByteArray& data, const QSizeF& pageSize)
{
    if (!(pageSize.width() > 0) || !(pageSize.height() > 0))
        return std::nullopt;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("drawing.pdf", data.constData(), size_t(data.size()));
        checkStructure(pdf);
        pdf.getTrailer().removeKey("/Info");
        pdf.getRoot().removeKey("/Metadata");
        // The writer picks the six-letter tags of embedded font subsets in an order that differs
        // from run to run; each gets a tag made from its font's name instead.
        for (QPDFObjectHandle object : pdf.getAllObjects())
            if (object.isDictionary())
                for (const char* key : {"/FontName", "/BaseFont"})
                    if (QPDFObjectHandle name = object.getKey(key); name.isName())
                        if (const std::optional<std::string> retagged = withStableSubsetTag(name.getName()))
                            object.replaceKey(key, QPDFObjectHandle::newName(*retagged));
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        for (QPDFPageObjectHelper page : pages) {
            page.getObjectHandle().replaceKey(
                "/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, pageSize.width(), pageSize.height())));
            page.getObjectHandle().removeKey("/CropBox");
        }
        return writeChecked(pdf, qint64(pages.size()), [](QPDFWriter& writer) {
            writer.setCompressStreams(true);
            writer.setDeterministicID(true);
        }, data.size() + 4096);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace zv::pdf
