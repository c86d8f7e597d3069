// The machine's state in the Prometheus text exposition format, as node_exporter's and
// windows_exporter's textfile collectors read it: every series under its # HELP and # TYPE lines,
// label values escaped, no series twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Database.h"
#include "inspection/Inventory.h"

namespace vekdb_tool {

using VEKWrapper::Inventory;
using VEKWrapper::InventoryProduct;

// vekdb_up 1 and every series of the inventory.
std::string inventoryExposition(const Inventory& inventory, const std::string& path);

// vekdb_up 0 with the reason the database could not be read (`reason` as the tool's error line
// names it, `message` the rest of that line), and the tool's build; nothing else is known.
std::string failureExposition(const std::string& reason, const std::string& message);

// A label value as the format takes it between double quotes: backslash, double quote and line
// feed escaped, every other control character but the tab given as the text the tool shows for
// it (\x1b, \u009b), text that is not UTF-8 made so with U+FFFD.
std::string labelValue(const std::string& text);

// Seconds since 1970-01-01T00:00:00Z of an ISO 8601 time ("2026-06-18T16:40:00Z", a space for
// the T, fractions of a second, an offset such as +02:00); a time without an offset is read as
// UTC. Nothing for any other text.
std::optional<int64_t> unixSeconds(const std::string& time);

}  // namespace vekdb_tool
