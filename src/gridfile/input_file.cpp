/*
 * Opens input grid files, either as stored or with one item type delivered in a requested unit. On
 * failure the run stops with the file's problem text, if any; otherwise reads are limited to the
 * row window.
 */
#include "gridfile/input_file.h"

#include <span>

#include "core/error_stop.h"

namespace vavaz::gridfile {

bool TryOpenInputFile(const std::string& name, gridfile::GridFile& record, Delivery delivery) {
  int32_t status = 0;
  // A zero type code skips conversion; otherwise the one type and unit pair goes over as
  // one-element spans.
  if (delivery.typeCode == 0) return gridfile::OpenGridFile(name, record, &status);
  return gridfile::OpenGridFileConverted(name, std::span(&delivery.typeCode, 1),
                                         std::span(&delivery.unitCode, 1), record, &status);
}

void OpenInputFile(const std::string& name, gridfile::GridFile& record,
                   const std::string& openError, Delivery delivery, RowWindow window) {
  if (!TryOpenInputFile(name, record, delivery))
    core::ErrorStop(openError + name + (record.problem.empty() ? "" : " (" + record.problem + ")"));
  SetRowWindow(record, window);
}

}  // namespace vavaz::gridfile
