-- Tables that belong to the host program rather than to the module, for a shared PostgreSQL
-- server (the same as host_tables.sql in PostgreSQL's types).
-- Every statement may run again on an existing database.

-- The tariff behind the host's price service. A row prices one fee for the weights above
-- WEIGHT_FROM up to and including WEIGHT_TO (no upper bound when WEIGHT_TO is empty):
--   amount = BASE_AMOUNT + AMOUNT_PER_KG * (weight - WEIGHT_FROM)
-- so the base amount is what the band's lowest weight costs and every kilogram above it adds
-- the amount per kilogram. A row with a FINANCE_CENTER applies to that finance center only and
-- takes precedence over the rows without one (the company-wide tariff).
CREATE TABLE IF NOT EXISTS TAB_TARIFF (
    FEE_NAME       VARCHAR(30)   NOT NULL,
    FINANCE_CENTER VARCHAR(30),
    WEIGHT_FROM    NUMERIC(10,2) NOT NULL,
    WEIGHT_TO      NUMERIC(10,2),
    BASE_AMOUNT    NUMERIC(10,2) NOT NULL,
    AMOUNT_PER_KG  NUMERIC(10,4) NOT NULL
);
CREATE INDEX IF NOT EXISTS TAB_TARIFF_I ON TAB_TARIFF (FEE_NAME, FINANCE_CENTER);
