#include "design/standard_value_table.h"

namespace korvanis {

StandardValueTable::StandardValueTable(std::filesystem::path dataDirectory)
    : dataDirectory_(std::move(dataDirectory)) {}
StandardValueTable::~StandardValueTable() = default;
void StandardValueTable::openTable(std::string_view, int) {}
double StandardValueTable::readTableValue(std::int32_t) { return 0; }
bool StandardValueTable::recordPresent(std::int32_t) const { return false; }
void StandardValueTable::closeTable() {}

}  // namespace korvanis
