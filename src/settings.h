// The shop's settings keys. Public keys are readable by every page (GET /api/state) even before
// sign-in; private keys only by the settings screen; internal keys (last_backup, pages_since) by
// the program itself.
#pragma once

namespace vs {

inline constexpr const char* kPublicSettings[] = {
    "store_name", "store_name_fr", "store_phone",    "store_address", "store_rc",      "store_nif",
    "store_nis",  "store_ai",      "store_logo",     "receipt_width", "receipt_footer", "doc_lang",
    "tva_enabled", "tva_rate",     "stamp_enabled",  "ui_lang",       "low_stock_alert"};
inline constexpr const char* kPrivateSettings[] = {"backup_folder", "integration_enabled", "pages_sync"};

}  // namespace vs
