#pragma once

#include <optional>

#include "module/PriceFunction.h"
#include "module/ufrm_BasicBoot.h"

namespace kv {

// Center entry of big goods on behalf of sites.
class Tfrm_biggoodCenterInput : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_biggoodCenterInput(QWidget *parent = nullptr);

    // The host's price function taken at creation; null when CalcPrice named none.
    const PriceFunction *priceFunction() const { return m_price ? &*m_price : nullptr; }

protected:
    void FormCreate() override;

private:
    std::optional<PriceFunction> m_price;
};

} // namespace kv
