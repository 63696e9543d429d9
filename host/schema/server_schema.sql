-- Server schema of the big-goods module for the embedded server database.
--
-- Column types keep the application server's names (VARCHAR2, NUMBER, DATE, CLOB); the embedded
-- engine reads them by affinity and the connection turns them into field types and widths.
-- Dates are stored as text "yyyy-MM-dd hh:mm:ss" (local time), so comparing texts orders them.
-- Indexes carry the names the optimizer hints of the windows' queries use.
-- Every statement may run again on an existing database.

-- The big-goods record: one row per waybill of big goods.
CREATE TABLE IF NOT EXISTS TAB_BIG_GOODS (
    BILL_CODE               VARCHAR2(20)  NOT NULL PRIMARY KEY,
    SEND_DATE               DATE          NOT NULL,
    WEIGHT                  FLOAT,
    PIECE_NUMBER            NUMBER(10),
    ACCEPT_ADDRESS          VARCHAR2(100),
    DISPATCH_SITE           VARCHAR2(30),
    SEND_SITE               VARCHAR2(30),
    REGISTER_MAN            VARCHAR2(30),
    SEND_FINANCE_CENTER     VARCHAR2(30),
    DISPATCH_FINANCE_CENTER VARCHAR2(30),
    DISPATCH_UNDERLING_SITE VARCHAR2(30),
    DISPATCH_FEE            FLOAT,
    BIG_GOODS_FEE           FLOAT,
    SAVE_DATE               DATE,
    REGISTER_DATE           DATE,
    REGISTER_SITE           VARCHAR2(30),
    REMARK                  VARCHAR2(100),
    DISPATCH_POUNDAGE       FLOAT,
    SEND_POUNDAGE           FLOAT,
    CENTER_ACCEPT_FEE       FLOAT,
    BILL_CODE_SUB           CLOB,
    BL_RECORD_AUDITOR       NUMBER(1),
    BIG_GOODS_TYPE          VARCHAR2(10),
    MODIFIER                VARCHAR2(30),
    MODIFIER_CODE           VARCHAR2(30),
    MODIFY_SITE             VARCHAR2(30)
);
-- The primary key's own index, under the name the waybill-number queries hint.
CREATE UNIQUE INDEX IF NOT EXISTS TAB_BIG_GOODS_P ON TAB_BIG_GOODS (BILL_CODE);
CREATE INDEX IF NOT EXISTS TAB_BIG_GOODS_I ON TAB_BIG_GOODS (SEND_DATE);

-- Signatures: who took delivery, and which site recorded it.
CREATE TABLE IF NOT EXISTS TAB_SIGN (
    BILL_CODE   VARCHAR2(20) NOT NULL,
    SIGN_DATE   DATE,
    SIGN_MAN    VARCHAR2(30),
    RECORD_SITE VARCHAR2(30),
    RECORD_MAN  VARCHAR2(30)
);
-- The signing site of a waybill, read from the index alone.
CREATE INDEX IF NOT EXISTS TAB_SIGN_I ON TAB_SIGN (BILL_CODE, RECORD_SITE);
-- Whether a waybill is signed for at all.
CREATE INDEX IF NOT EXISTS TAB_SIGN_I1 ON TAB_SIGN (BILL_CODE);

-- Arrival scans at a site or transit center.
CREATE TABLE IF NOT EXISTS TAB_SCAN_COME (
    BILL_CODE           VARCHAR2(20) NOT NULL,
    SCAN_DATE           DATE         NOT NULL,
    SCAN_SITE           VARCHAR2(30) NOT NULL,
    PRE_OR_NEXT_STATION VARCHAR2(30),
    SCAN_MAN            VARCHAR2(30)
);
-- Bill, time and site: the first-scan lookup is answered from the index alone, one seek per
-- waybill (with the site second, the list of transit centers would multiply the seeks).
CREATE INDEX IF NOT EXISTS TAB_SCAN_COME_I ON TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE);

-- Departure scans.
CREATE TABLE IF NOT EXISTS TAB_SCAN_SEND (
    BILL_CODE           VARCHAR2(20) NOT NULL,
    SCAN_DATE           DATE         NOT NULL,
    SCAN_SITE           VARCHAR2(30) NOT NULL,
    PRE_OR_NEXT_STATION VARCHAR2(30),
    SCAN_MAN            VARCHAR2(30)
);
CREATE INDEX IF NOT EXISTS TAB_SCAN_SEND_I ON TAB_SCAN_SEND (BILL_CODE, SCAN_DATE, SCAN_SITE);

-- Pick-up scans, with the courier who collected the goods.
CREATE TABLE IF NOT EXISTS TAB_SCAN_REC (
    BILL_CODE            VARCHAR2(20) NOT NULL,
    SCAN_DATE            DATE         NOT NULL,
    SCAN_SITE            VARCHAR2(30) NOT NULL,
    DISPATCH_OR_SEND_MAN VARCHAR2(30),
    SCAN_MAN             VARCHAR2(30)
);
CREATE INDEX IF NOT EXISTS TAB_SCAN_REC_I ON TAB_SCAN_REC (BILL_CODE, SCAN_DATE);

-- Dispatch scans, with the courier who delivers.
CREATE TABLE IF NOT EXISTS TAB_SCAN_DISP (
    BILL_CODE            VARCHAR2(20) NOT NULL,
    SCAN_DATE            DATE         NOT NULL,
    SCAN_SITE            VARCHAR2(30) NOT NULL,
    DISPATCH_OR_SEND_MAN VARCHAR2(30),
    SCAN_MAN             VARCHAR2(30)
);
CREATE INDEX IF NOT EXISTS TAB_SCAN_DISP_I ON TAB_SCAN_DISP (BILL_CODE, SCAN_DATE);
-- The goods on dispatch at one site within a few days.
CREATE INDEX IF NOT EXISTS TAB_SCAN_DISP_I3 ON TAB_SCAN_DISP (SCAN_SITE, SCAN_DATE);

-- Amounts booked to a site's balance, per waybill and kind of fee.
CREATE TABLE IF NOT EXISTS TAB_BALANCE_DETAIL (
    BILL_CODE     VARCHAR2(20) NOT NULL,
    SITE_NAME     VARCHAR2(30) NOT NULL,
    BALANCE_TYPE  VARCHAR2(20) NOT NULL,
    BALANCE_MONEY FLOAT,
    BALANCE_DATE  DATE
);
CREATE INDEX IF NOT EXISTS TAB_BALANCE_DETAIL_I ON TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE);

-- The modification log: one row per deleted record.
CREATE TABLE IF NOT EXISTS TAB_MODIFY (
    GUID                VARCHAR2(38)  NOT NULL PRIMARY KEY,
    BILL_CODE           VARCHAR2(20),
    OPERATION_DATE      DATE,
    OPERATION_TYPE      VARCHAR2(10),
    MODIFIER            VARCHAR2(30),
    MODIFIER_CODE       VARCHAR2(30),
    MODIFY_SITE         VARCHAR2(30),
    MODIFY_TABLE_NAME   VARCHAR2(30),
    DELETE_OR_UPDATE_ID VARCHAR2(500)
);
CREATE INDEX IF NOT EXISTS TAB_MODIFY_I ON TAB_MODIFY (BILL_CODE);

-- One row per commit of a workstation on a shared server, written in the commit's own
-- transaction: when the answer to a COMMIT is lost, the workstation looks its mark up to learn
-- whether the save took effect. The workstations clear marks older than a week themselves.
CREATE TABLE IF NOT EXISTS KV_SAVE_MARK (
    SAVE_ID  VARCHAR2(36) NOT NULL PRIMARY KEY,
    SAVED_AT DATE DEFAULT (datetime('now', 'localtime')) NOT NULL
);
CREATE INDEX IF NOT EXISTS KV_SAVE_MARK_I ON KV_SAVE_MARK (SAVED_AT);

-- The company's sites: level ("一级网点", "二级网点", ...), the first-level site a second-level
-- site belongs to, and the finance center that settles for the site.
CREATE TABLE IF NOT EXISTS TAB_SITE (
    SITE_CODE               VARCHAR2(10) NOT NULL PRIMARY KEY,
    SITE_NAME               VARCHAR2(30) NOT NULL,
    TYPE                    VARCHAR2(20),
    SUPERIOR_SITE           VARCHAR2(30),
    SUPERIOR_FINANCE_CENTER VARCHAR2(30)
);
CREATE UNIQUE INDEX IF NOT EXISTS TAB_SITE_NAME_U ON TAB_SITE (SITE_NAME);

-- ---------------------------------------------------------------------------------------------
-- Indexes of the goods-in-dispatch query.
-- Listed waybills at one scanning site: bill and site together, so the engine looks up each
-- listed waybill rather than every scan the site ever made.
CREATE INDEX IF NOT EXISTS TAB_SCAN_DISP_I4 ON TAB_SCAN_DISP (BILL_CODE, SCAN_SITE, SCAN_DATE);
