#pragma once

#include <optional>

#include "module/PriceFunction.h"
#include "module/ufrm_BasicBoot.h"

namespace kv {

// Batch accounting of signed-for big goods.
class Tfrm_CenterRecord : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_CenterRecord(QWidget *parent = nullptr);

    // The host's price function taken at creation; null when CalcPrice named none.
    const PriceFunction *priceFunction() const { return m_price ? &*m_price : nullptr; }

protected:
    void FormCreate() override;

private:
    std::optional<PriceFunction> m_price;
};

} // namespace kv
