-- Server schema of the big-goods module for a shared PostgreSQL server.
--
-- The same tables, columns and index names as the embedded server's schema (server_schema.sql),
-- in PostgreSQL's types: VARCHAR2 -> VARCHAR, NUMBER(p[,s]) -> NUMERIC(p[,s]) (which rounds as
-- Oracle's NUMBER does), FLOAT -> DOUBLE PRECISION, CLOB -> TEXT, DATE -> TIMESTAMP(0) without a
-- time zone: the local date and time to the second, as the workstations write them.
-- Names are written unquoted, so they are folded to lower case like every name in the windows'
-- SQL. Indexes carry the names the optimizer hints of the windows' queries use (the hints stay
-- in the statements as plain comments).
-- Every statement may run again on an existing database. Run it as the database's owner:
--   psql "host=... dbname=... user=owner" -f server_schema_pg.sql -f host_tables_pg.sql

-- Site names sort by pinyin where the windows' SQL orders by a site (the statements name this
-- collation; the embedded server registers the same one). Deterministic: only identical texts
-- are equal.
CREATE COLLATION IF NOT EXISTS pinyin (provider = icu, locale = 'zh-u-co-pinyin');

-- The big-goods record: one row per waybill of big goods.
CREATE TABLE IF NOT EXISTS TAB_BIG_GOODS (
    BILL_CODE               VARCHAR(20)  NOT NULL PRIMARY KEY,
    SEND_DATE               TIMESTAMP(0) NOT NULL,
    WEIGHT                  DOUBLE PRECISION,
    PIECE_NUMBER            NUMERIC(10),
    ACCEPT_ADDRESS          VARCHAR(100),
    DISPATCH_SITE           VARCHAR(30),
    SEND_SITE               VARCHAR(30),
    REGISTER_MAN            VARCHAR(30),
    SEND_FINANCE_CENTER     VARCHAR(30),
    DISPATCH_FINANCE_CENTER VARCHAR(30),
    DISPATCH_UNDERLING_SITE VARCHAR(30),
    DISPATCH_FEE            DOUBLE PRECISION,
    BIG_GOODS_FEE           DOUBLE PRECISION,
    SAVE_DATE               TIMESTAMP(0),
    REGISTER_DATE           TIMESTAMP(0),
    REGISTER_SITE           VARCHAR(30),
    REMARK                  VARCHAR(100),
    DISPATCH_POUNDAGE       DOUBLE PRECISION,
    SEND_POUNDAGE           DOUBLE PRECISION,
    CENTER_ACCEPT_FEE       DOUBLE PRECISION,
    BILL_CODE_SUB           TEXT,
    BL_RECORD_AUDITOR       NUMERIC(1),
    BIG_GOODS_TYPE          VARCHAR(10),
    MODIFIER                VARCHAR(30),
    MODIFIER_CODE           VARCHAR(30),
    MODIFY_SITE             VARCHAR(30)
);
-- The primary key's own index, under the name the waybill-number queries hint.
CREATE UNIQUE INDEX IF NOT EXISTS TAB_BIG_GOODS_P ON TAB_BIG_GOODS (BILL_CODE);
CREATE INDEX IF NOT EXISTS TAB_BIG_GOODS_I ON TAB_BIG_GOODS (SEND_DATE);

-- Signatures: who took delivery, and which site recorded it.
CREATE TABLE IF NOT EXISTS TAB_SIGN (
    BILL_CODE   VARCHAR(20) NOT NULL,
    SIGN_DATE   TIMESTAMP(0),
    SIGN_MAN    VARCHAR(30),
    RECORD_SITE VARCHAR(30),
    RECORD_MAN  VARCHAR(30)
);
-- The signing site of a waybill, read from the index alone.
CREATE INDEX IF NOT EXISTS TAB_SIGN_I ON TAB_SIGN (BILL_CODE, RECORD_SITE);
-- Whether a waybill is signed for at all.
CREATE INDEX IF NOT EXISTS TAB_SIGN_I1 ON TAB_SIGN (BILL_CODE);

-- Arrival scans at a site or transit center.
CREATE TABLE IF NOT EXISTS TAB_SCAN_COME (
    BILL_CODE           VARCHAR(20)  NOT NULL,
    SCAN_DATE           TIMESTAMP(0) NOT NULL,
    SCAN_SITE           VARCHAR(30)  NOT NULL,
    PRE_OR_NEXT_STATION VARCHAR(30),
    SCAN_MAN            VARCHAR(30)
);
-- Bill, time and site: the first-scan lookup is answered from the index alone, one seek per
-- waybill (with the site second, the list of transit centers would multiply the seeks).
CREATE INDEX IF NOT EXISTS TAB_SCAN_COME_I ON TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE);

-- Departure scans.
CREATE TABLE IF NOT EXISTS TAB_SCAN_SEND (
    BILL_CODE           VARCHAR(20)  NOT NULL,
    SCAN_DATE           TIMESTAMP(0) NOT NULL,
    SCAN_SITE           VARCHAR(30)  NOT NULL,
    PRE_OR_NEXT_STATION VARCHAR(30),
    SCAN_MAN            VARCHAR(30)
);
CREATE INDEX IF NOT EXISTS TAB_SCAN_SEND_I ON TAB_SCAN_SEND (BILL_CODE, SCAN_DATE, SCAN_SITE);

-- Pick-up scans, with the courier who collected the goods.
CREATE TABLE IF NOT EXISTS TAB_SCAN_REC (
    BILL_CODE            VARCHAR(20)  NOT NULL,
    SCAN_DATE            TIMESTAMP(0) NOT NULL,
    SCAN_SITE            VARCHAR(30)  NOT NULL,
    DISPATCH_OR_SEND_MAN VARCHAR(30),
    SCAN_MAN             VARCHAR(30)
);
CREATE INDEX IF NOT EXISTS TAB_SCAN_REC_I ON TAB_SCAN_REC (BILL_CODE, SCAN_DATE);

-- Dispatch scans, with the courier who delivers.
CREATE TABLE IF NOT EXISTS TAB_SCAN_DISP (
    BILL_CODE            VARCHAR(20)  NOT NULL,
    SCAN_DATE            TIMESTAMP(0) NOT NULL,
    SCAN_SITE            VARCHAR(30)  NOT NULL,
    DISPATCH_OR_SEND_MAN VARCHAR(30),
    SCAN_MAN             VARCHAR(30)
);
CREATE INDEX IF NOT EXISTS TAB_SCAN_DISP_I ON TAB_SCAN_DISP (BILL_CODE, SCAN_DATE);
-- The goods on dispatch at one site within a few days.
CREATE INDEX IF NOT EXISTS TAB_SCAN_DISP_I3 ON TAB_SCAN_DISP (SCAN_SITE, SCAN_DATE);

-- Amounts booked to a site's balance, per waybill and kind of fee.
CREATE TABLE IF NOT EXISTS TAB_BALANCE_DETAIL (
    BILL_CODE     VARCHAR(20) NOT NULL,
    SITE_NAME     VARCHAR(30) NOT NULL,
    BALANCE_TYPE  VARCHAR(20) NOT NULL,
    BALANCE_MONEY DOUBLE PRECISION,
    BALANCE_DATE  TIMESTAMP(0)
);
CREATE INDEX IF NOT EXISTS TAB_BALANCE_DETAIL_I ON TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE);

-- The modification log: one row per deleted record.
CREATE TABLE IF NOT EXISTS TAB_MODIFY (
    GUID                VARCHAR(38) NOT NULL PRIMARY KEY,
    BILL_CODE           VARCHAR(20),
    OPERATION_DATE      TIMESTAMP(0),
    OPERATION_TYPE      VARCHAR(10),
    MODIFIER            VARCHAR(30),
    MODIFIER_CODE       VARCHAR(30),
    MODIFY_SITE         VARCHAR(30),
    MODIFY_TABLE_NAME   VARCHAR(30),
    DELETE_OR_UPDATE_ID VARCHAR(500)
);
CREATE INDEX IF NOT EXISTS TAB_MODIFY_I ON TAB_MODIFY (BILL_CODE);

-- One row per commit of a workstation on a shared server, written in the commit's own
-- transaction: when the answer to a COMMIT is lost, the workstation looks its mark up to learn
-- whether the save took effect. The workstations clear marks older than a week themselves.
CREATE TABLE IF NOT EXISTS KV_SAVE_MARK (
    SAVE_ID  VARCHAR(36) NOT NULL PRIMARY KEY,
    SAVED_AT TIMESTAMP(0) DEFAULT LOCALTIMESTAMP(0) NOT NULL
);
CREATE INDEX IF NOT EXISTS KV_SAVE_MARK_I ON KV_SAVE_MARK (SAVED_AT);

-- The company's sites: level ("一级网点", "二级网点", ...), the first-level site a second-level
-- site belongs to, and the finance center that settles for the site.
CREATE TABLE IF NOT EXISTS TAB_SITE (
    SITE_CODE               VARCHAR(10) NOT NULL PRIMARY KEY,
    SITE_NAME               VARCHAR(30) NOT NULL,
    TYPE                    VARCHAR(20),
    SUPERIOR_SITE           VARCHAR(30),
    SUPERIOR_FINANCE_CENTER VARCHAR(30)
);
CREATE UNIQUE INDEX IF NOT EXISTS TAB_SITE_NAME_U ON TAB_SITE (SITE_NAME);
