-- Who may do what on a shared PostgreSQL server of the big-goods module.
--
-- Run as the database's owner, after the other two scripts, as one command:
--   psql -v ON_ERROR_STOP=1 "<owner connection>" -f server_schema_pg.sql -f host_tables_pg.sql -f server_rights_pg.sql
-- The owner needs the CREATEROLE attribute: clerks are roles of their own. The script runs in
-- one transaction and may run again (after an upgrade, say): what exists is brought to what the
-- script says, nothing is created twice, no clerk is touched.
--
-- Every clerk logs in as a role of its own. The server, not the workstation, knows who a login
-- is: KV_CLERK holds the employee, the code and the site of each login role; the site's row in
-- TAB_SITE says whether it is a transfer center (TYPE 中转中心: a center clerk) and which finance
-- center and owner site it has. The rights are PostgreSQL's own:
--   kv_site_clerk    may read what the site windows read and insert big-goods records registered
--                    by itself at its own site; it changes and deletes no record and writes no
--                    reference table.
--   kv_center_clerk  may insert on behalf of sites (registered by itself at its center), update
--                    the columns the center windows write and delete records, in both cases only
--                    records of its finance center on the sending or the dispatch side.
-- The three characters of a clerk's RIGHTS_CODE are its flags, in the host's order: query, save,
-- delete. Without the save flag the server takes no insert or update of the clerk, without the
-- delete flag no delete; the query flag is the host's own (its query command).
-- TAB_MODIFY takes new rows only, and only rows naming the clerk who writes them; KV_SAVE_MARK
-- shows and takes a clerk's own marks only. Every update and delete of a big-goods record leaves
-- a row in KV_BIG_GOODS_AUDIT, written by the server, which no clerk can read or change.
--
-- The owner adds a clerk with one statement and removes one with another:
--   select kv_add_clerk('li_zhenhua', 'password', '李振华', '0219102', '上海分拨中心');
--   select kv_drop_clerk('li_zhenhua');
-- kv_add_clerk with a login that is a clerk already brings its row, group and password (when one
-- is given) up to date; a password of null leaves the password as it is (psql's \password sets it
-- without the password ever reaching the server's log).

BEGIN;

-- ---------------------------------------------------------------- the two kinds of clerk

-- Roles belong to the whole cluster: made once, by whichever database's script comes first.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kv_site_clerk') THEN
        BEGIN
            CREATE ROLE kv_site_clerk NOLOGIN;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL; -- made at the same moment by another database's script
        END;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kv_center_clerk') THEN
        BEGIN
            CREATE ROLE kv_center_clerk NOLOGIN;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL;
        END;
    END IF;
END $$;

-- ---------------------------------------------------------------- the clerks

CREATE TABLE IF NOT EXISTS KV_CLERK (
    LOGIN_NAME    VARCHAR(63) NOT NULL PRIMARY KEY, -- the login role (session_user)
    EMPLOYEE_NAME VARCHAR(30) NOT NULL,
    EMPLOYEE_CODE VARCHAR(30) NOT NULL,
    SITE_NAME     VARCHAR(30) NOT NULL,
    -- query, save, delete: "1" grants the flag, any other character withholds it
    RIGHTS_CODE   VARCHAR(3)  DEFAULT '111' NOT NULL CHECK (char_length(RIGHTS_CODE) = 3)
);

-- The clerk of this session, as the host reads it at start and as the policies below read it:
-- owner site and finance center follow from the site's row as the host has always worked them
-- out (a second-level site belongs to its superior; a site without a finance center is its own).
CREATE OR REPLACE VIEW KV_SESSION_CLERK AS
SELECT c.LOGIN_NAME, c.EMPLOYEE_NAME, c.EMPLOYEE_CODE, c.SITE_NAME,
       CASE WHEN s.TYPE LIKE '%二级%' AND coalesce(trim(s.SUPERIOR_SITE), '') <> ''
            THEN trim(s.SUPERIOR_SITE) ELSE c.SITE_NAME END AS OWNER_SITE,
       coalesce(nullif(trim(s.SUPERIOR_FINANCE_CENTER), ''), c.SITE_NAME) AS FINANCE_CENTER,
       s.TYPE AS SITE_TYPE,
       coalesce(s.TYPE = '中转中心', false) AS CENTER_CLERK,
       c.RIGHTS_CODE,
       substr(c.RIGHTS_CODE, 2, 1) = '1' AS MAY_SAVE,
       substr(c.RIGHTS_CODE, 3, 1) = '1' AS MAY_DELETE
  FROM KV_CLERK c LEFT JOIN TAB_SITE s ON s.SITE_NAME = c.SITE_NAME
 WHERE c.LOGIN_NAME = session_user;

-- ---------------------------------------------------------------- the server's own record of changes

CREATE TABLE IF NOT EXISTS KV_BIG_GOODS_AUDIT (
    AUDIT_ID      BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    CHANGED_AT    TIMESTAMP(0) DEFAULT LOCALTIMESTAMP(0) NOT NULL,
    LOGIN_NAME    VARCHAR(63) NOT NULL,
    EMPLOYEE_CODE VARCHAR(30),          -- the clerk's, when the login is a clerk
    OPERATION     VARCHAR(10) NOT NULL, -- UPDATE or DELETE
    BILL_CODE     VARCHAR(20) NOT NULL,
    OLD_VALUES    JSONB NOT NULL,       -- fees, sites, finance centers, weight, pieces, posting mark
    NEW_VALUES    JSONB                 -- the same after an update; null after a delete
);
CREATE INDEX IF NOT EXISTS KV_BIG_GOODS_AUDIT_I ON KV_BIG_GOODS_AUDIT (BILL_CODE);

CREATE OR REPLACE FUNCTION kv_audit_big_goods() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER AS $$
DECLARE
    audited CONSTANT text[] := ARRAY['send_site', 'dispatch_site', 'dispatch_underling_site', 'register_site',
                                     'send_finance_center', 'dispatch_finance_center', 'weight', 'piece_number',
                                     'big_goods_fee', 'dispatch_fee', 'center_accept_fee', 'send_poundage',
                                     'dispatch_poundage', 'bl_record_auditor'];
    before jsonb;
    after jsonb;
BEGIN
    SELECT jsonb_object_agg(key, value) INTO before FROM jsonb_each(to_jsonb(OLD)) WHERE key = ANY (audited);
    IF TG_OP = 'UPDATE' THEN
        SELECT jsonb_object_agg(key, value) INTO after FROM jsonb_each(to_jsonb(NEW)) WHERE key = ANY (audited);
    END IF;
    INSERT INTO KV_BIG_GOODS_AUDIT (LOGIN_NAME, EMPLOYEE_CODE, OPERATION, BILL_CODE, OLD_VALUES, NEW_VALUES)
    VALUES (session_user, (SELECT EMPLOYEE_CODE FROM KV_CLERK WHERE LOGIN_NAME = session_user), TG_OP,
            OLD.BILL_CODE, before, after);
    RETURN NULL;
END $$;

-- Updates and deletes only: inserts stay free of triggers, so uploads keep going by COPY.
CREATE OR REPLACE TRIGGER kv_audit AFTER UPDATE OR DELETE ON TAB_BIG_GOODS
    FOR EACH ROW EXECUTE FUNCTION kv_audit_big_goods();

-- ---------------------------------------------------------------- adding and removing a clerk

CREATE OR REPLACE FUNCTION kv_add_clerk(login text, password text, employee_name text, employee_code text,
                                        site_name text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER AS $$
#variable_conflict use_variable
DECLARE
    site_type text;
    kind text;
    other text;
    exists_already boolean;
BEGIN
    IF coalesce(login, '') = '' OR char_length(login) > 63 OR login LIKE 'pg\_%' OR login LIKE 'kv\_%' THEN
        RAISE EXCEPTION '登录名“%”不能用作操作员的登录名', coalesce(login, '') USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF coalesce(trim(employee_name), '') = '' OR coalesce(trim(employee_code), '') = '' THEN
        RAISE EXCEPTION '操作员 % 须有姓名和工号', login USING ERRCODE = 'invalid_parameter_value';
    END IF;
    SELECT s.TYPE INTO site_type FROM TAB_SITE s WHERE s.SITE_NAME = site_name;
    IF NOT FOUND THEN
        RAISE EXCEPTION '网点表中没有网点“%”', coalesce(site_name, '') USING ERRCODE = 'invalid_parameter_value';
    END IF;
    exists_already := EXISTS (SELECT 1 FROM pg_roles WHERE rolname = login);
    -- A role that is not a clerk of this database (the owner, an administrator, another
    -- program's login) never becomes one.
    IF exists_already AND NOT EXISTS (SELECT 1 FROM KV_CLERK WHERE LOGIN_NAME = login) THEN
        RAISE EXCEPTION '角色“%”已经存在，不是本库的操作员，不能用作操作员的登录名', login
            USING ERRCODE = 'duplicate_object';
    END IF;
    IF NOT exists_already THEN
        EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS', login);
    END IF;
    IF password IS NOT NULL THEN
        -- The statement holds the password: should it fail, its text must not travel in the
        -- error's context to the client or the server's log.
        BEGIN
            EXECUTE format('ALTER ROLE %I PASSWORD %L', login, password);
        EXCEPTION WHEN OTHERS THEN
            RAISE EXCEPTION '无法设置操作员 % 的密码', login USING ERRCODE = SQLSTATE;
        END;
    END IF;
    kind := CASE WHEN site_type = '中转中心' THEN 'kv_center_clerk' ELSE 'kv_site_clerk' END;
    other := CASE WHEN kind = 'kv_center_clerk' THEN 'kv_site_clerk' ELSE 'kv_center_clerk' END;
    EXECUTE format('GRANT %I TO %I', kind, login);
    IF EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid JOIN pg_roles u ON u.oid = m.member
                WHERE g.rolname = other AND u.rolname = login) THEN
        EXECUTE format('REVOKE %I FROM %I', other, login);
    END IF;
    INSERT INTO KV_CLERK (LOGIN_NAME, EMPLOYEE_NAME, EMPLOYEE_CODE, SITE_NAME)
    VALUES (login, trim(employee_name), trim(employee_code), site_name)
    ON CONFLICT (LOGIN_NAME) DO UPDATE
        SET EMPLOYEE_NAME = excluded.EMPLOYEE_NAME, EMPLOYEE_CODE = excluded.EMPLOYEE_CODE,
            SITE_NAME = excluded.SITE_NAME;
END $$;

CREATE OR REPLACE FUNCTION kv_drop_clerk(login text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER AS $$
#variable_conflict use_variable
BEGIN
    IF NOT EXISTS (SELECT 1 FROM KV_CLERK WHERE LOGIN_NAME = login) THEN
        RAISE EXCEPTION '“%”不是本库的操作员', coalesce(login, '') USING ERRCODE = 'undefined_object';
    END IF;
    DELETE FROM KV_CLERK WHERE LOGIN_NAME = login;
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = login) THEN
        EXECUTE format('DROP ROLE %I', login);
    END IF;
END $$;

-- The functions that run with the owner's rights find names in this schema only (and the
-- catalog), whoever calls them and whatever search path the caller set.
DO $$
DECLARE
    f text;
BEGIN
    FOREACH f IN ARRAY ARRAY['kv_audit_big_goods()', 'kv_add_clerk(text, text, text, text, text)',
                             'kv_drop_clerk(text)'] LOOP
        EXECUTE format('ALTER FUNCTION %s SET search_path = %I, pg_temp', f, current_schema());
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
    END LOOP;
END $$;

-- ---------------------------------------------------------------- what the clerks may touch

-- Clerks create nothing in the schema (the temporary tables of a session, for uploads by COPY,
-- are the database's TEMPORARY right, which every login has).
DO $$
BEGIN
    EXECUTE format('REVOKE CREATE ON SCHEMA %I FROM PUBLIC', current_schema());
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO kv_site_clerk, kv_center_clerk', current_schema());
END $$;

REVOKE ALL ON KV_CLERK, KV_BIG_GOODS_AUDIT FROM PUBLIC, kv_site_clerk, kv_center_clerk;
GRANT SELECT ON KV_SESSION_CLERK TO kv_site_clerk, kv_center_clerk;

-- Reference tables: read only.
REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON TAB_SITE, TAB_TARIFF, TAB_SIGN, TAB_SCAN_COME, TAB_SCAN_SEND,
    TAB_SCAN_REC, TAB_SCAN_DISP, TAB_BALANCE_DETAIL FROM kv_site_clerk, kv_center_clerk;
GRANT SELECT ON TAB_SITE, TAB_TARIFF, TAB_SIGN, TAB_SCAN_COME, TAB_SCAN_SEND, TAB_SCAN_REC, TAB_SCAN_DISP,
    TAB_BALANCE_DETAIL TO kv_site_clerk, kv_center_clerk;

-- The big-goods records. A center may change exactly the columns its windows write: the
-- settlement sites and finance centers, the weight, pieces, type and dates of sending, the
-- fees, the posting mark, the address and who modified it last.
REVOKE ALL ON TAB_BIG_GOODS FROM kv_site_clerk, kv_center_clerk;
GRANT SELECT, INSERT ON TAB_BIG_GOODS TO kv_site_clerk, kv_center_clerk;
GRANT UPDATE (SEND_DATE, WEIGHT, PIECE_NUMBER, BIG_GOODS_TYPE, SEND_SITE, DISPATCH_SITE, DISPATCH_UNDERLING_SITE,
              SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, DISPATCH_FEE, BIG_GOODS_FEE, CENTER_ACCEPT_FEE,
              SEND_POUNDAGE, DISPATCH_POUNDAGE, BL_RECORD_AUDITOR, REMARK, MODIFIER, MODIFIER_CODE, MODIFY_SITE)
    ON TAB_BIG_GOODS TO kv_center_clerk;
GRANT DELETE ON TAB_BIG_GOODS TO kv_center_clerk;

ALTER TABLE TAB_BIG_GOODS ENABLE ROW LEVEL SECURITY;

DROP POLICY IF EXISTS kv_read ON TAB_BIG_GOODS;
CREATE POLICY kv_read ON TAB_BIG_GOODS FOR SELECT TO kv_site_clerk, kv_center_clerk USING (true);

-- A site registers what it sends itself: its own site registers, the clerk is the registering
-- man, the sending site is the site or the site it belongs to, the sending finance center is
-- that site's, and a record comes posted only when the waybill is signed for.
DROP POLICY IF EXISTS kv_site_insert ON TAB_BIG_GOODS;
CREATE POLICY kv_site_insert ON TAB_BIG_GOODS FOR INSERT TO kv_site_clerk WITH CHECK (
    (SELECT MAY_SAVE AND NOT CENTER_CLERK FROM KV_SESSION_CLERK)
    AND REGISTER_SITE = (SELECT SITE_NAME FROM KV_SESSION_CLERK)
    AND REGISTER_MAN = (SELECT EMPLOYEE_NAME FROM KV_SESSION_CLERK)
    AND SEND_SITE IN ((SELECT SITE_NAME FROM KV_SESSION_CLERK), (SELECT OWNER_SITE FROM KV_SESSION_CLERK))
    AND SEND_FINANCE_CENTER = (SELECT coalesce(nullif(trim(t.SUPERIOR_FINANCE_CENTER), ''), t.SITE_NAME)
                                 FROM TAB_SITE t WHERE t.SITE_NAME = TAB_BIG_GOODS.SEND_SITE)
    AND (coalesce(BL_RECORD_AUDITOR, 0) = 0
         OR EXISTS (SELECT 1 FROM TAB_SIGN g WHERE g.BILL_CODE = TAB_BIG_GOODS.BILL_CODE)));

-- A center enters on behalf of sites: the center registers and the clerk is the registering man.
DROP POLICY IF EXISTS kv_center_insert ON TAB_BIG_GOODS;
CREATE POLICY kv_center_insert ON TAB_BIG_GOODS FOR INSERT TO kv_center_clerk WITH CHECK (
    (SELECT MAY_SAVE AND CENTER_CLERK FROM KV_SESSION_CLERK)
    AND REGISTER_SITE = (SELECT SITE_NAME FROM KV_SESSION_CLERK)
    AND REGISTER_MAN = (SELECT EMPLOYEE_NAME FROM KV_SESSION_CLERK)
    AND (coalesce(BL_RECORD_AUDITOR, 0) = 0
         OR EXISTS (SELECT 1 FROM TAB_SIGN g WHERE g.BILL_CODE = TAB_BIG_GOODS.BILL_CODE)));

-- A center changes the records it settles, and the change names the clerk who made it.
DROP POLICY IF EXISTS kv_center_update ON TAB_BIG_GOODS;
CREATE POLICY kv_center_update ON TAB_BIG_GOODS FOR UPDATE TO kv_center_clerk
    USING ((SELECT MAY_SAVE AND CENTER_CLERK FROM KV_SESSION_CLERK)
           AND (SEND_FINANCE_CENTER = (SELECT FINANCE_CENTER FROM KV_SESSION_CLERK)
                OR DISPATCH_FINANCE_CENTER = (SELECT FINANCE_CENTER FROM KV_SESSION_CLERK)))
    WITH CHECK ((SELECT MAY_SAVE AND CENTER_CLERK FROM KV_SESSION_CLERK)
                AND MODIFIER = (SELECT EMPLOYEE_NAME FROM KV_SESSION_CLERK)
                AND MODIFIER_CODE = (SELECT EMPLOYEE_CODE FROM KV_SESSION_CLERK)
                AND MODIFY_SITE = (SELECT SITE_NAME FROM KV_SESSION_CLERK));

DROP POLICY IF EXISTS kv_center_delete ON TAB_BIG_GOODS;
CREATE POLICY kv_center_delete ON TAB_BIG_GOODS FOR DELETE TO kv_center_clerk
    USING ((SELECT MAY_DELETE AND CENTER_CLERK FROM KV_SESSION_CLERK)
           AND (SEND_FINANCE_CENTER = (SELECT FINANCE_CENTER FROM KV_SESSION_CLERK)
                OR DISPATCH_FINANCE_CENTER = (SELECT FINANCE_CENTER FROM KV_SESSION_CLERK)));

-- The modification log: appended to, never changed, each row naming the clerk who writes it.
REVOKE ALL ON TAB_MODIFY FROM kv_site_clerk, kv_center_clerk;
GRANT SELECT, INSERT ON TAB_MODIFY TO kv_site_clerk, kv_center_clerk;
ALTER TABLE TAB_MODIFY ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS kv_read ON TAB_MODIFY;
CREATE POLICY kv_read ON TAB_MODIFY FOR SELECT TO kv_site_clerk, kv_center_clerk USING (true);
DROP POLICY IF EXISTS kv_append ON TAB_MODIFY;
CREATE POLICY kv_append ON TAB_MODIFY FOR INSERT TO kv_site_clerk, kv_center_clerk WITH CHECK (
    MODIFIER = (SELECT EMPLOYEE_NAME FROM KV_SESSION_CLERK)
    AND MODIFIER_CODE = (SELECT EMPLOYEE_CODE FROM KV_SESSION_CLERK)
    AND MODIFY_SITE = (SELECT SITE_NAME FROM KV_SESSION_CLERK));

-- Save marks: each login sees, writes and clears its own. The workstation clears its old marks
-- with SELECT ... FOR UPDATE, which asks for the right to update a column.
ALTER TABLE KV_SAVE_MARK ADD COLUMN IF NOT EXISTS SAVED_BY VARCHAR(63) DEFAULT session_user NOT NULL;
REVOKE ALL ON KV_SAVE_MARK FROM kv_site_clerk, kv_center_clerk;
GRANT SELECT, DELETE ON KV_SAVE_MARK TO kv_site_clerk, kv_center_clerk;
GRANT INSERT (SAVE_ID), UPDATE (SAVED_AT) ON KV_SAVE_MARK TO kv_site_clerk, kv_center_clerk;
ALTER TABLE KV_SAVE_MARK ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS kv_own ON KV_SAVE_MARK;
CREATE POLICY kv_own ON KV_SAVE_MARK FOR ALL TO kv_site_clerk, kv_center_clerk
    USING (SAVED_BY = session_user) WITH CHECK (SAVED_BY = session_user);

COMMIT;
