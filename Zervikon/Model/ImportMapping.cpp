/*
 * Defines the stored form of ImportMapping as an object with five required strings; input that
 * lacks one, or holds null there, fails to read.
 */
#include "Zervikon/Model/ImportMapping.h"

namespace zv {

using ExcelSupport::ImportMapping;

namespace {
const auto mappingFields = std::tuple{
    req("sheetID", &ImportMapping::sheetID),
    req("namesRange", &ImportMapping::namesRange),
    req("questionsRange", &ImportMapping::questionsRange),
    req("maximumsRange", &ImportMapping::maximumsRange),
    req("categoriesRange", &ImportMapping::categoriesRange),
};
} // namespace

ZV_DEFINE_RECORD_CODEC(ImportMapping, mappingFields)

} // namespace zv
