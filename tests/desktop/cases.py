"""The cases: tables of steps and what each step must find.

A control is named by the caption a clerk reads beside it ('重量'), a button by its text
('button:保存'); see Session.locate. CASES run under CTest; PENDING_FAULTS are faults the host
still has, run by hand (run_case.py NAME) until they are mended.
"""

import re

SITE = ["--demo", "--open", "frm_biggoodInput111"]
CENTER = ["--demo=center", "--open", "frm_biggoodCenterInput111"]


# Sites are typed by their codes, as clerks key them; the box then shows the site's name.
# (Characters outside the keyboard map would go through xdotool's remapping of a spare key,
# which can lose characters while the machine is loaded.)
SITE_CODES = {
    "上海闵行区": "021020", "上海松江区": "021030", "上海嘉定区": "021040",
    "上海浦东新区张江": "021011", "杭州西湖区": "571010", "南京鼓楼区": "025010",
}


def site_waybill(bill, weight, pieces, subs, site, address):
    """A waybill typed into the site entry window, box by box, as a clerk's Enter moves on."""
    steps = [("expect_focus", "运单编号"), ("type", bill), ("key", "Return"),
             ("expect_focus", "重量"), ("type", weight), ("key", "Return"),
             ("expect_focus", "件数"), ("type", pieces), ("key", "Return")]
    for sub in subs:
        steps += [("expect_focus", "子单号"), ("type", sub), ("key", "Return")]
    steps += [("expect_focus", "派件网点"), ("type", SITE_CODES[site]), ("key", "Return"),
              ("expect_focus", "派件地址"), ("expect_text", "派件网点", site),
              ("type", address), ("key", "Return"),
              # the record is saved; the type box is next, where the next record's type is chosen
              ("expect_focus", "大货类型"), ("key", "Return")]
    return steps


def upload(result):
    """The host's save command on an entry window: the question, then the outcome."""
    return [("key", "ctrl+s"),
            ("expect_dialog", "确定要存储此运单吗?", "提示"), ("dismiss", "Return"),
            ("expect_dialog", result), ("dismiss", "Return")]


def center_waybill(bill, send_site, destination, weight, pieces, address):
    """A waybill typed into the center entry window: the sending site replaces the one offered."""
    return [("expect_focus", "运单编号"), ("type", bill), ("key", "Return"),
            ("expect_focus", "寄件站点"), ("key", "ctrl+a"), ("type", SITE_CODES[send_site]), ("key", "Return"),
            ("expect_focus", "目的网点"), ("expect_text", "寄件站点", send_site),
            ("type", SITE_CODES[destination]), ("key", "Return"),
            ("expect_focus", "重量"), ("expect_text", "目的网点", destination),
            ("type", weight), ("key", "Return"),
            ("expect_focus", "件数"), ("type", pieces), ("key", "Return"),
            ("expect_focus", "大货类型"), ("key", "Return"),
            ("expect_focus", "收件地址"), ("type", address), ("key", "Return")]


SITE_ROWS = ("select BILL_CODE, WEIGHT, PIECE_NUMBER, BILL_CODE_SUB, DISPATCH_SITE, BIG_GOODS_FEE "
             "from TAB_BIG_GOODS where BILL_CODE like '66880000990%' order by BILL_CODE")

SITE_KEYBOARD = [
    *site_waybill("668800009901", "95", "1", [], "上海闵行区", "Minhang Road 1"),
    *site_waybill("668800009902", "120", "3", ["A9902", "B9902"], "上海松江区", "Songjiang Road 2"),
    *site_waybill("668800009903", "88.5", "1", [], "上海嘉定区", "Jiading Road 3"),
    ("expect_focus", "运单编号"),
    ("expect_rows", ("货单号", "重量", "件数", "派件网点"), [
        ("668800009901", "95", "1", "上海闵行区"),
        ("668800009902", "120", "3", "上海松江区"),
        ("668800009903", "88.5", "1", "上海嘉定区")]),
    *upload("详细：保存成功 3,保存失败0条."),
    # 大货费 of the demo tariff, 上海财务中心 sending: 45 + 0.6 per kg over 80
    ("expect_server", SITE_ROWS, [
        ("668800009901", 95.0, 1, "", "上海闵行区", 54.0),
        ("668800009902", 120.0, 3, ";A9902;B9902;", "上海松江区", 69.0),
        ("668800009903", 88.5, 1, "", "上海嘉定区", 50.1)]),
]

CASES = {}
# The same clerk's work on a large screen and on a small one, where the host's window is
# smaller than its usual size and the entry panel and the grid share less room.
for name, screen in (("site-entry-keyboard", "1600x1000x24"), ("site-entry-keyboard-1024x640", "1024x640x24")):
    CASES[name] = {
        "about": f"three waybills typed by keyboard in 大货录单 ({screen.rsplit('x', 1)[0]} screen), "
                 "uploaded, and found on the server",
        "args": SITE,
        "screen": screen,
        "steps": SITE_KEYBOARD,
    }

CENTER_ROWS = ("select BILL_CODE, SEND_SITE, DISPATCH_SITE, ACCEPT_ADDRESS, WEIGHT, PIECE_NUMBER, BIG_GOODS_FEE, "
               "DISPATCH_FEE, CENTER_ACCEPT_FEE, REGISTER_SITE from TAB_BIG_GOODS "
               "where BILL_CODE like '66880000880%' order by BILL_CODE")

CASES["center-entry-keyboard"] = {
    "about": "two waybills for two sending sites in 大货中心代理录入, the panel folded, uploaded",
    "args": CENTER,
    "steps": [
        *center_waybill("668800008801", "上海浦东新区张江", "杭州西湖区", "95", "1", "Xihu Road 1"),
        *center_waybill("668800008802", "上海闵行区", "南京鼓楼区", "120", "2", "Gulou Road 2"),
        ("expect_focus", "运单编号"),
        ("expect_rows", ("货单号", "重量", "件数", "派件网点", "寄件站点"), [
            ("668800008801", "95", "1", "杭州西湖区", "上海浦东新区"),
            ("668800008802", "120", "2", "南京鼓楼区", "上海闵行区"),
            ("", "", "", "", "上海闵行区")]),  # the new row offers the last sending site
        ("key", "F12"),  # the entry panel folds; the grid stays
        *upload("详细：保存成功 2,保存失败0条."),
        # A second-level sending site is booked under its superior; the server keeps "代理录入"
        # for the address. Fees of the demo tariff: 大货费 and 中心大货费 by the sending finance
        # center (上海), 大货派件费 by the dispatching one, less one per piece.
        ("expect_server", CENTER_ROWS, [
            ("668800008801", "上海浦东新区", "杭州西湖区", "代理录入", 95.0, 1, 54.0, 22.0, 36.0, "上海分拨中心"),
            ("668800008802", "上海闵行区", "南京鼓楼区", "代理录入", 120.0, 2, 69.0, 27.0, 46.0, "上海分拨中心")]),
    ],
}

# 668899000002 is on the demo server already (88 kg, to 南京鼓楼区): the server refuses the copy
# typed here with other values, and the record stays staged with the reason.
CASES["site-upload-refused-row"] = {
    "about": "an upload in 大货录单 where the server refuses one waybill: it stays staged, the reason shown",
    "args": SITE,
    "steps": [
        *site_waybill("668800009911", "95", "1", [], "上海闵行区", "Minhang Road 11"),
        *site_waybill("668899000002", "130", "1", [], "上海松江区", "Songjiang Road 12"),
        ("key", "ctrl+s"),
        ("expect_dialog", "确定要存储此运单吗?", "提示"), ("dismiss", "Return"),
        ("expect_dialog", "详细：保存成功 1,保存失败1条.", "大货录单"),
        ("click_dialog_button", "显示详情..."),
        ("expect_dialog_text", "668899000002：服务器上已有此单号的记录，内容与本地不同，未上传"),
        ("dismiss", "click:确定"),  # Return would answer the focused details button
        ("expect_rows", ("货单号", "重量", "派件网点"), [("668899000002", "130", "上海松江区")]),
        ("expect_server", "select BILL_CODE, WEIGHT, DISPATCH_SITE from TAB_BIG_GOODS "
                          "where BILL_CODE in ('668800009911', '668899000002') order by BILL_CODE",
         [("668800009911", 95.0, "上海闵行区"), ("668899000002", 88.0, "南京鼓楼区")]),
    ],
}

HOSTILE_LINES = [
    "668899000001",
    "x'); drop table TAB_BIG_GOODS; --",
    "",
    "O'Brien",
    "6688990000029" * 8,  # far longer than any waybill number
    "  ",
    "668899000002",
]


def list_lines(lines):
    """Lines typed into a waybill list, each ended with Enter as a scanner ends a number."""
    steps = []
    for line in lines:
        if line:
            steps.append(("type", line))
        steps.append(("key", "Return"))
    return steps


CASES["query-list-hostile-lines"] = {
    "about": "寄件大货查询 by a waybill list holding apostrophes, SQL, blank and overlong lines",
    "args": ["--demo", "--open", "frm_biggoodQuery111"],
    "steps": [
        ("click", "check:按单号查询"),
        ("click", "below:按单号查询"),
        ("expect_focus", "below:按单号查询"),
        *list_lines(HOSTILE_LINES),
        ("key", "F5"),
        # Only the two numbers the login site sent are found; the other lines match nothing.
        ("expect_rows", ("单号", "重量", "件数", "派件网点"), [
            ("668899000001", "126.5", "2", "杭州西湖区"),
            ("668899000002", "88", "1", "南京鼓楼区")], False),
        ("expect_server", "select count(*) from TAB_BIG_GOODS where BILL_CODE like '66889900000_'", [(5,)]),
    ],
}


def by_list(numbers):
    """The waybill list of a query panel: ticked, then the numbers scanned in one by one."""
    return [("click", "check:按单号查询"), ("click", "below:按单号查询"),
            ("expect_focus", "below:按单号查询"), *list_lines(numbers)]


# Yesterday's demo goods the center clerk works on: 669900000000 + 37 i + 5 for record i.
OUTBOUND_44KG = "669900000042"  # record 1: 44.5 kg from a 上海财务中心 site, signed for
SIGNED_BY_SECOND_LEVEL = "669900000153"  # record 4: signed for by another center's second-level site
SIGNED_BY_UNLISTED = "669900000264"  # record 7: signed for by a pick-up point the site list lacks
NOT_SIGNED = "669900000856"  # record 23: still on its way

CASES["center-edit-save"] = {
    "about": "中心大货编辑: a weight corrected in the grid is re-priced and saved with the modifier",
    "args": ["--demo=center", "--open", "frm_CenterEdit111"],
    "steps": [
        *by_list([OUTBOUND_44KG]),
        ("key", "F5"),
        ("expect_rows", ("单号", "重量"), [(OUTBOUND_44KG, "44.5")]),
        ("click_cell", 0, "重量"),
        ("type", "150"),
        ("key", "Return"),
        ("expect_rows", ("单号", "重量"), [(OUTBOUND_44KG, "150")]),
        ("key", "ctrl+s"),
        ("expect_dialog", "详细：数据保存成功！", "中心大货编辑"),
        ("dismiss", "Return"),
        # 150 kg from 上海财务中心: 中心大货费 30 + 0.4 per kg over 80, 大货费 45 + 0.6 per kg
        # over 80, the dispatch fee half the 大货费.
        ("expect_server", "select WEIGHT, CENTER_ACCEPT_FEE, BIG_GOODS_FEE, DISPATCH_FEE, MODIFIER "
                          f"from TAB_BIG_GOODS where BILL_CODE = '{OUTBOUND_44KG}'",
         [(150.0, 58.0, 87.0, 43.5, "李振华")]),
    ],
}

CASES["center-edit-conflict"] = {
    "about": "中心大货编辑: a record another workstation saved after the query is not overwritten; "
             "the clerk is told which waybill to query again",
    "args": ["--demo=center", "--open", "frm_CenterEdit111"],
    "steps": [
        *by_list([OUTBOUND_44KG]),
        ("key", "F5"),
        ("expect_rows", ("单号", "重量"), [(OUTBOUND_44KG, "44.5")]),
        ("server_change", f"update TAB_BIG_GOODS set WEIGHT = 60 where BILL_CODE = '{OUTBOUND_44KG}'"),
        ("click_cell", 0, "重量"),
        ("type", "150"),
        ("key", "Return"),
        ("key", "ctrl+s"),
        ("expect_dialog", f"详细：单号 {OUTBOUND_44KG} 的记录已被其他用户修改，请重新查询后再保存！", "中心大货编辑"),
        ("dismiss", "Return"),
        ("expect_rows", ("单号", "重量"), [(OUTBOUND_44KG, "150")]),  # the clerk's edit is kept
        ("expect_server", f"select WEIGHT, MODIFIER from TAB_BIG_GOODS where BILL_CODE = '{OUTBOUND_44KG}'",
         [(60.0, None)]),
    ],
}

CASES["center-batch-accounting"] = {
    "about": "大货批量录帐: signed-for goods posted (a second-level signer under its superior), saved",
    "args": ["--demo=center", "--open", "frm_CenterRecord111"],
    "steps": [
        *by_list([OUTBOUND_44KG, SIGNED_BY_SECOND_LEVEL, SIGNED_BY_UNLISTED, NOT_SIGNED]),
        ("key", "F5"),
        # Only signed-for, unposted goods are listed.
        ("expect_rows", ("单号",), [(OUTBOUND_44KG,), (SIGNED_BY_SECOND_LEVEL,), (SIGNED_BY_UNLISTED,)], False),
        ("click", "button:批量录帐"),
        ("expect_dialog", "详细：批量录帐完毕，录帐2条，未录帐1条！", "大货批量录帐"),
        ("dismiss", "Return"),
        ("click", "tool:保存"),
        ("expect_dialog", "详细：数据保存成功！", "大货批量录帐"),
        ("dismiss", "Return"),
        ("expect_server", "select g.BILL_CODE, g.BL_RECORD_AUDITOR, g.DISPATCH_UNDERLING_SITE = n.RECORD_SITE, "
                          "g.DISPATCH_SITE = coalesce(nullif(s.SUPERIOR_SITE, ''), s.SITE_NAME), g.MODIFIER "
                          "from TAB_BIG_GOODS g join TAB_SIGN n on n.BILL_CODE = g.BILL_CODE "
                          "join TAB_SITE s on s.SITE_NAME = n.RECORD_SITE "
                          f"where g.BILL_CODE in ('{OUTBOUND_44KG}', '{SIGNED_BY_SECOND_LEVEL}') order by g.BILL_CODE",
         [(OUTBOUND_44KG, 1, 1, 1, "李振华"), (SIGNED_BY_SECOND_LEVEL, 1, 1, 1, "李振华")]),
        ("expect_server", "select coalesce(BL_RECORD_AUDITOR, 0) from TAB_BIG_GOODS "
                          f"where BILL_CODE in ('{SIGNED_BY_UNLISTED}', '{NOT_SIGNED}')", [(0,), (0,)]),
    ],
}


# ---------------------------------------------------------------------------------------------
# Message boxes, blank rows and the texts a clerk reads.

FIRST_CENTER_RECORD = center_waybill("668800008801", "上海浦东新区张江", "杭州西湖区", "95", "1", "Xihu Road 1")

CASES.update({
    "enter-after-message-box": {
        "about": "大货录单: after the box about '85kg' closes, the weight box has the focus and Enter moves on",
        "args": SITE,
        "steps": [
            ("expect_focus", "运单编号"), ("type", "668800009921"), ("key", "Return"),
            ("expect_focus", "重量"), ("type", "85kg"), ("key", "Return"),
            ("expect_dialog", re.compile("85kg")), ("dismiss", "Return"),
            ("expect_focus", "重量"),
            ("key", "ctrl+a"), ("type", "85"), ("key", "Return"),
            ("expect_focus", "件数"),
            ("expect_text", "重量", "85"),
        ],
    },
    "center-revisit-earlier-row": {
        "about": "大货中心代理录入: after a record is entered, a click on it shows it, without a message",
        "args": CENTER,
        "steps": [
            *FIRST_CENTER_RECORD,
            ("expect_focus", "运单编号"),
            ("click_cell", 0, "货单号"),
            ("expect_text", "运单编号", "668800008801"),
            ("expect_no_dialog",),
        ],
    },
    "center-staged-waybill-again": {
        "about": "大货中心代理录入: a staged waybill typed again gets the plain message, not the store's text",
        "args": CENTER,
        "steps": [
            *FIRST_CENTER_RECORD,
            *center_waybill("668800008801", "上海闵行区", "南京鼓楼区", "120", "2", "Gulou Road 2"),
            ("expect_dialog", "详细：运单668800008801已经录入，还没有上传，不能重复录入！", "大货中心代理录入"),
        ],
    },
    "center-rule-error-left-by-click": {
        "about": "大货中心代理录入: a wrong number left by a click on a grid row is refused once",
        "args": CENTER,
        "steps": [
            *FIRST_CENTER_RECORD,
            ("expect_focus", "运单编号"), ("type", "12345"),
            ("click_cell", 0, "货单号"),
            ("expect_dialog", "单号规则错误！"), ("dismiss", "Return"),
            ("expect_no_dialog",),
        ],
    },
    "chinese-weight-conversion": {
        "about": "大货录单: a weight typed with its unit is refused in Chinese, under the window's caption",
        "args": SITE,
        "steps": [
            ("expect_focus", "运单编号"), ("type", "668800009931"), ("key", "Return"),
            ("expect_focus", "重量"), ("type", "85kg"), ("key", "Return"),
            ("expect_dialog", re.compile("85kg")),
            ("expect_plain_chinese",),
        ],
    },
    "chinese-pieces-conversion": {
        "about": "大货录单: pieces typed with a letter are refused in Chinese, under the window's caption",
        "args": SITE,
        "steps": [
            ("expect_focus", "运单编号"), ("type", "668800009932"), ("key", "Return"),
            ("expect_focus", "重量"), ("type", "95"), ("key", "Return"),
            ("expect_focus", "件数"), ("type", "2x"), ("key", "Return"),
            ("expect_dialog", re.compile("2x")),
            ("expect_plain_chinese",),
        ],
    },
})

# ---------------------------------------------------------------------------------------------
# Server lists ordered by a site. Four records of today, sent from sites whose code-point order
# (Latin first, then 上 U+4E0A, 北 U+5317, 杭 U+676D) differs from their pinyin order.

def big_goods_row(bill, send_site, dispatch_site, weight):
    return ("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, DISPATCH_SITE, "
            "SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, BIG_GOODS_FEE, DISPATCH_FEE, CENTER_ACCEPT_FEE, "
            "SEND_POUNDAGE, DISPATCH_POUNDAGE, REGISTER_SITE, REGISTER_DATE, SAVE_DATE, BIG_GOODS_TYPE) "
            f"values ('{bill}', datetime('now', 'localtime', '-1 minutes'), {weight}, 1, '{send_site}', "
            f"'{dispatch_site}', '上海财务中心', '上海财务中心', 50, 0, 30, 0, 0, '{send_site}', "
            "datetime('now', 'localtime', '-1 minutes'), datetime('now', 'localtime'), '超重')")


BY_SITE_BILLS = ["668800007701", "668800007702", "668800007703", "668800007704"]
BY_SITE_ROWS = [
    big_goods_row("668800007701", "上海松江区", "Pudong Hub", 90),
    big_goods_row("668800007702", "Pudong Hub", "杭州西湖区", 91),
    big_goods_row("668800007703", "杭州西湖区", "上海松江区", 92),
    big_goods_row("668800007704", "北京朝阳区", "北京朝阳区", 93),
]
PINYIN_ORDER = [("北京朝阳区",), ("杭州西湖区",), ("上海松江区",), ("Pudong Hub",)]

CASES["site-totals-in-pinyin-order"] = {
    "about": "大货未入预付款查询: the totals by sending and by dispatch site come from the server in pinyin order",
    "args": ["--demo", "--open", "frm_notAdvanceQuery111"],
    "server_rows": BY_SITE_ROWS,
    "steps": [
        *by_list(BY_SITE_BILLS),
        ("click", "tool:查询"),
        ("expect_rows", ("寄件网点",), PINYIN_ORDER),
        ("click", "tab:派件网点汇总"),
        ("click", "tool:查询"),  # each page queries for itself
        ("expect_rows", ("派件网点",), PINYIN_ORDER),
    ],
}


# ---------------------------------------------------------------------------------------------
# Staged rows and new rows in the entry windows.

SECOND_CENTER_RECORD = center_waybill("668800008802", "上海闵行区", "南京鼓楼区", "120", "2", "Gulou Road 2")

CASES["center-delete-staged-row"] = {
    "about": "大货中心代理录入: Delete on a staged row asks; Cancel keeps it, OK discards it, typing goes on in a new record",
    "args": CENTER,
    "steps": [
        *FIRST_CENTER_RECORD,
        *SECOND_CENTER_RECORD,
        ("expect_focus", "运单编号"),
        ("click_cell", 0, "货单号"),
        ("expect_text", "运单编号", "668800008801"),
        ("key", "Delete"),
        ("expect_dialog", "详细：确定要删除运单668800008801吗？删除后不会上传。", "大货中心代理录入"),
        ("dismiss", "click:取消"),
        ("expect_row_count", 2),
        ("expect_rows", ("货单号",), [("668800008801",), ("668800008802",)]),
        ("click_cell", 0, "货单号"),
        ("expect_text", "运单编号", "668800008801"),
        ("key", "Delete"),
        ("expect_dialog", "详细：确定要删除运单668800008801吗？删除后不会上传。", "大货中心代理录入"),
        ("dismiss", "click:确定"),
        ("expect_rows", ("货单号", "寄件站点"), [("668800008802", "上海闵行区"), ("", "上海闵行区")]),
        ("expect_text", "运单编号", ""),
        ("click", "运单编号"),  # the keys are still the grid's: the clerk goes back to the number box
        *center_waybill("668800008803", "上海松江区", "杭州西湖区", "96", "1", "Xihu Road 3"),
        ("expect_focus", "运单编号"),
        ("expect_rows", ("货单号", "重量"), [("668800008802", "120"), ("668800008803", "96")]),
        ("expect_row_count", 3),  # and the new row
        *upload("详细：保存成功 2,保存失败0条."),
        # The discarded row never reaches the server.
        ("expect_server", "select BILL_CODE, SEND_SITE, WEIGHT from TAB_BIG_GOODS "
                          "where BILL_CODE like '66880000880%' order by BILL_CODE",
         [("668800008802", "上海闵行区", 120.0), ("668800008803", "上海松江区", 96.0)]),
    ],
}

CASES["site-blank-new-row-left-by-click"] = {
    "about": "大货录单: the blank new row after a record goes without a word when the clerk clicks the record",
    "args": SITE,
    "steps": [
        *site_waybill("668800009941", "95", "1", [], "上海闵行区", "Minhang Road 41"),
        ("expect_focus", "运单编号"),
        ("expect_row_count", 2),  # the record and the new row
        ("click_cell", 0, "货单号"),
        ("expect_text", "运单编号", "668800009941"),
        ("expect_text", "重量", "95"),
        ("expect_row_count", 1),
        ("expect_no_dialog",),
    ],
}


# Two records staged, then a third whose pieces are left empty: the rule refuses it when the
# clerk ends it, and the grid's marker and the keys stay on the record being typed.
CASES["site-pieces-refused-mid-record"] = {
    "about": "大货录单: after the '件数必须填写' box the grid's marker stays on the new record, and what is typed goes there",
    "args": SITE,
    "steps": [
        *site_waybill("668800009951", "95", "1", [], "上海闵行区", "Minhang Road 51"),
        *site_waybill("668800009952", "96", "1", [], "上海松江区", "Songjiang Road 52"),
        ("expect_focus", "运单编号"), ("type", "668800009953"), ("key", "Return"),
        ("expect_focus", "重量"), ("type", "97"), ("key", "Return"),
        ("expect_focus", "件数"), ("key", "Return"),  # left empty
        ("expect_focus", "派件网点"), ("type", SITE_CODES["上海嘉定区"]), ("key", "Return"),
        ("expect_focus", "派件地址"), ("type", "Jiading Road 53"), ("key", "Return"),
        ("expect_dialog", "详细：件数必须填写!", "大货录单"), ("dismiss", "Return"),
        ("expect_focus", "件数"),
        ("expect_current_row", 2),
        ("type", "2"), ("key", "Return"),
        ("expect_focus", "子单号"), ("type", "A9953"), ("key", "Return"),
        ("expect_focus", "派件网点"), ("expect_text", "派件网点", "上海嘉定区"), ("key", "Return"),
        ("expect_focus", "派件地址"), ("key", "Return"),
        ("expect_focus", "大货类型"), ("key", "Return"),
        ("expect_focus", "运单编号"),
        ("expect_rows", ("货单号", "重量", "件数", "派件网点"), [
            ("668800009951", "95", "1", "上海闵行区"),
            ("668800009952", "96", "1", "上海松江区"),
            ("668800009953", "97", "2", "上海嘉定区")]),
        ("expect_current_row", 3),
    ],
}

# ---------------------------------------------------------------------------------------------
# Batch accounting where the signatures cannot settle a record as they are. Rows a DBA adds to the
# demo server: two second-level sites of 杭州财务中心, one with a blank superior and one whose
# superior is no listed site, each signing for one of yesterday's goods still on their way; a
# third of those goods signed for twice, the later signature written first (and by the site
# that comes first in the signature index), so only the signing date picks the earliest.
TWICE_SIGNED = NOT_SIGNED  # record 23
SIGNED_UNDER_BLANK = "669900000782"  # record 21, for 上海青浦区
SIGNED_UNDER_UNLISTED = "669900000819"  # record 22, for 福州鼓楼区


def signature(bill, site, hours_ago):
    return ("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, SIGN_MAN, RECORD_SITE, RECORD_MAN) values "
            f"('{bill}', datetime('now', 'localtime', '-{hours_ago} hours'), '收件人', '{site}', '黄敏')")


SIGNING_EDGES = [
    "insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE, SUPERIOR_SITE, SUPERIOR_FINANCE_CENTER) "
    "values ('571801', '杭州临平区塘栖', '二级网点', '', '杭州财务中心')",
    "insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE, SUPERIOR_SITE, SUPERIOR_FINANCE_CENTER) "
    "values ('571802', '杭州临平区崇贤', '二级网点', '杭州临平区', '杭州财务中心')",
    signature(SIGNED_UNDER_BLANK, "杭州临平区塘栖", 2),
    signature(SIGNED_UNDER_UNLISTED, "杭州临平区崇贤", 2),
    signature(TWICE_SIGNED, "南京鼓楼区", 1),
    signature(TWICE_SIGNED, "杭州西湖区", 3),
]

CASES["center-batch-accounting-signing-edges"] = {
    "about": "大货批量录帐: a second-level signer without a listed superior leaves its row unposted; "
             "a waybill signed twice settles by its earliest signature",
    "args": ["--demo=center", "--open", "frm_CenterRecord111"],
    "server_rows": SIGNING_EDGES,
    "steps": [
        *by_list([SIGNED_UNDER_BLANK, SIGNED_UNDER_UNLISTED, TWICE_SIGNED]),
        ("key", "F5"),
        ("expect_rows", ("单号",), [(SIGNED_UNDER_BLANK,), (SIGNED_UNDER_UNLISTED,), (TWICE_SIGNED,)], False),
        ("click", "button:批量录帐"),
        ("expect_dialog", "详细：批量录帐完毕，录帐1条，未录帐2条！", "大货批量录帐"),
        ("dismiss", "Return"),
        ("click", "tool:保存"),
        ("expect_dialog", "详细：数据保存成功！", "大货批量录帐"),
        ("dismiss", "Return"),
        ("expect_server", "select BILL_CODE, coalesce(BL_RECORD_AUDITOR, 0), DISPATCH_SITE, DISPATCH_UNDERLING_SITE, "
                          "DISPATCH_FINANCE_CENTER from TAB_BIG_GOODS "
                          f"where BILL_CODE in ('{SIGNED_UNDER_BLANK}', '{SIGNED_UNDER_UNLISTED}', '{TWICE_SIGNED}') "
                          "order by BILL_CODE",
         [(SIGNED_UNDER_BLANK, 0, "上海青浦区", "上海青浦区", "上海财务中心"),
          (SIGNED_UNDER_UNLISTED, 0, "福州鼓楼区", "福州鼓楼区", "福州财务中心"),
          (TWICE_SIGNED, 1, "杭州西湖区", "杭州西湖区", "杭州财务中心")]),
    ],
}


# ---------------------------------------------------------------------------------------------
# How the host and its grids look.

CASES["center-edit-date-column-width"] = {
    "about": "中心大货编辑 on a 1280×800 screen: the sending date column shows its whole date and time",
    "args": ["--demo=center", "--open", "frm_CenterEdit111"],
    "screen": "1280x800x24",
    "steps": [
        *by_list([OUTBOUND_44KG]),
        ("key", "F5"),
        ("expect_rows", ("单号",), [(OUTBOUND_44KG,)]),
        # the query panel's date box shows a date and time whole, in the window's font
        ("expect_cell_fits", "寄件日期", "开始"),
    ],
}

CASES["host-window-icon"] = {
    "about": "the host's main window carries its own icon: the parcel on the blue ground",
    "args": ["--demo"],
    "steps": [
        ("expect_window_icon", "#1f5f99", "#f2c14e"),
    ],
}


# A query by today's dates over the whole demo day: the grids fill and the window goes on
# answering (a grid whose scroll bars showed and hid each other kept the host spinning, its
# controls out of reach).
CASES["not-advance-query-by-today"] = {
    "about": "大货未入预付款查询 by today's dates on the demo day: the totals fill and the window stays usable",
    "args": ["--demo", "--open", "frm_notAdvanceQuery111"],
    "steps": [
        ("click", "tool:查询"),
        ("click", "tab:派件网点汇总"),
        ("click", "tool:查询"),
        ("click", "tab:寄件网点汇总"),
        ("expect_no_dialog",),
    ],
}


# ---------------------------------------------------------------------------------------------
# A site on a flaky line: the host on a PostgreSQL server of the case's own, which the case takes
# away (a fast stop: the host's session ends, connections are refused), brings back and stalls
# (the host's backend stopped: requests go in, no answer comes out).

ON_POSTGRES = {"args": SITE, "server": "postgres"}

ROAD_A = ("668899300004", "101", "1", [], "杭州西湖区", "Road A")
ROAD_B = ("668899300005", "202", "1", [], "南京鼓楼区", "Road B")
ROAD_C = ("668899300006", "150", "1", [], "杭州西湖区", "Road C")
ROADS = (ROAD_A, ROAD_B, ROAD_C)


def typed_rows(records):
    """The staged records as the grid shows what the clerk typed."""
    return [(bill, weight, pieces, site, address) for bill, weight, pieces, _, site, address in records]


STAGED_COLUMNS = ("货单号", "重量", "件数", "派件网点", "派件地址")
ROAD_ROWS = ("select BILL_CODE, WEIGHT, PIECE_NUMBER, DISPATCH_SITE, ACCEPT_ADDRESS from TAB_BIG_GOODS "
             "where BILL_CODE like '6688993000%' order by BILL_CODE")


def on_server(records):
    """The rows of ROAD_ROWS the records make, as psql shows them."""
    return [(bill, weight, pieces, site, address) for bill, weight, pieces, _, site, address in records]


# The upload's result texts.
SAVED = "详细：保存成功 {},保存失败0条."
# The host found its server out of reach: the notice beside the entry window.
OFFLINE_NOTICE = "服务器连接中断，已转为脱机：录入的运单保存在本机，恢复连接后再上传。"
# The probe asks every 5 s while offline, each time bounded by a short connect: 在线 is back well
# within this on a loaded machine.
BACK_ONLINE = 30

# A box that comes up as another window of the host closes (the upload's question box, the
# progress window), before the main window is active again, finds no window to hand the keys back
# to when it closes in turn: without a window manager no window of the host is active then. A
# window manager gives the keys back to the main window here.
KEYS_HANDED_BACK = [("focus_main_window",)]

CASES["pg-failed-upload-keeps-staged"] = {
    **ON_POSTGRES,
    "about": "大货录单 on PostgreSQL: an upload that cannot reach the server leaves a new record; the waybill "
             "typed after the server is back is a third record, and all three reach the server",
    "steps": [
        *site_waybill(*ROAD_A),
        *site_waybill(*ROAD_B),
        ("expect_focus", "运单编号"),
        ("server_stop",),
        ("key", "ctrl+s"),
        ("expect_dialog", "确定要存储此运单吗?", "提示"), ("dismiss", "Return"),
        # the stop ended the host's session: the first request finds it broken
        ("expect_dialog", "与服务器的连接断开了，本次操作没有完成。"),
        ("expect_plain_chinese",),
        ("dismiss", "Return"),
        *KEYS_HANDED_BACK,
        ("expect_status", "脱机"),
        # the window stands on a new record, not on the last staged one
        ("expect_focus", "运单编号"),
        ("expect_text", "运单编号", ""),
        ("expect_rows", STAGED_COLUMNS, typed_rows([ROAD_A, ROAD_B])),
        ("server_start",),
        ("expect_status", "在线", BACK_ONLINE),
        ("click", "运单编号"),
        *site_waybill(*ROAD_C),
        ("expect_focus", "运单编号"),
        ("expect_rows", STAGED_COLUMNS, typed_rows(ROADS)),
        ("screenshot", "three-staged", "the three waybills staged as typed"),
        *upload(SAVED.format(3)),
        ("expect_server", ROAD_ROWS, on_server(ROADS)),
        # the clerk finds them on the server
        ("menu", "大货业务", "寄件大货查询"),
        *by_list([bill for bill, *_ in ROADS]),
        ("key", "F5"),
        ("expect_rows", ("单号", "重量", "派件网点"),
         [(bill, weight, site) for bill, weight, _, _, site, _ in ROADS], False),
        ("screenshot", "three-on-server", "the three waybills found on the server by 寄件大货查询"),
    ],
}

CASES["pg-server-lost-and-back-during-entry"] = {
    **ON_POSTGRES,
    "about": "大货录单 on PostgreSQL: the server stops during entry, the host says 脱机 and entry goes on into "
             "the staging store; the server comes back, the host says 在线, and the upload sends every record",
    "steps": [
        *site_waybill(*ROAD_A),
        ("server_stop",),
        # The signed-for lookup of this record finds the server gone: the record is staged all
        # the same, and the host goes offline.
        *site_waybill(*ROAD_B),
        ("expect_status", "脱机"),
        ("expect_dialog", OFFLINE_NOTICE, "脱机"),
        ("expect_keys_to_main_window",),
        ("screenshot", "offline", "脱机 in the status bar, the notice beside the entry window"),
        *site_waybill(*ROAD_C),
        ("expect_focus", "运单编号"),
        ("expect_rows", STAGED_COLUMNS, typed_rows(ROADS)),
        # the upload waits for the server
        ("key", "ctrl+s"),
        ("expect_dialog", "详细：在脱机状态下无法上传数据到服务器！", "大货录单"), ("dismiss", "Return"),
        ("server_start",),
        ("expect_status", "在线", BACK_ONLINE),
        ("expect_dialog_gone", "脱机"),
        ("screenshot", "online-again", "在线 again in the status bar, the notice gone"),
        ("expect_focus", "运单编号"),
        *upload(SAVED.format(3)),
        ("expect_server", ROAD_ROWS, on_server(ROADS)),
    ],
}

# The server stalls under a request: the progress window shows the seconds and 取消 while the
# status-bar clock goes on; 取消 gives the window back at once, what it holds kept.
# The window shows after about a second; the bound leaves room for a loaded machine and is far
# below the minute the workstation would otherwise wait without a sign.
WAIT_SHOWN_WITHIN = 2
WAIT_GONE_WITHIN = 2
STOPPED_WAITING = "已停止等待服务器应答，本次操作没有完成，数据没有保存。"


def stalled(request, name):
    """The request sent to a stalled server, the wait seen and left with 取消."""
    return [
        ("expect_status", "在线"),  # the status bar is found while the host still answers at once
        ("server_stall",),
        ("watch_window", "等待服务器"),
        *request,
        ("expect_wait_window", WAIT_SHOWN_WITHIN),
        ("screenshot", name, "the progress window with 取消 while the server does not answer"),
        ("expect_clock_ticking",),
        ("click_in_window", "等待服务器", "取消"),
        ("expect_window_gone", "等待服务器", WAIT_GONE_WITHIN),
        # the window that sent the request says so
        ("expect_dialog", STOPPED_WAITING),
        ("expect_plain_chinese",),
        ("dismiss", "Return"),
        *KEYS_HANDED_BACK,
    ]



CASES["pg-stalled-upload-cancel"] = {
    **ON_POSTGRES,
    "about": "大货录单 on PostgreSQL: an upload to a server that does not answer shows the progress window; "
             "取消 gives the window back with the records staged, and they upload once the server answers",
    "steps": [
        *site_waybill(*ROAD_A),
        *site_waybill(*ROAD_B),
        *stalled([("key", "ctrl+s"), ("expect_dialog", "确定要存储此运单吗?", "提示"), ("dismiss", "Return")],
                 "upload-waiting"),
        # the window takes keys again, on a new record
        *site_waybill(*ROAD_C),
        ("expect_rows", STAGED_COLUMNS, typed_rows(ROADS)),
        ("server_let_go",),
        *upload(SAVED.format(3)),
        ("expect_server", ROAD_ROWS, on_server(ROADS)),
    ],
}

CASES["pg-stalled-query-cancel"] = {
    "about": "中心大货查询 on PostgreSQL: a query to a server that does not answer shows the progress window; "
             "取消 gives the window back, and the next query answers once the server does",
    "args": ["--demo=center", "--open", "frm_CenterQuery000"],
    "server": "postgres",
    "steps": [
        *by_list([OUTBOUND_44KG]),
        *stalled([("key", "F5")], "query-waiting"),
        # the keys go to the list again: one more number for it
        ("expect_focus", "below:按单号查询"),
        ("key", "ctrl+End"), ("key", "Return"), ("type", SIGNED_BY_SECOND_LEVEL),
        ("server_let_go",),
        ("key", "F5"),
        ("expect_rows", ("单号",), [(OUTBOUND_44KG,), (SIGNED_BY_SECOND_LEVEL,)], False),
    ],
}


# ---------------------------------------------------------------------- clerks of a shared server

SITE_WINDOWS = ["大货录单", "寄件大货查询", "派件大货查询", "查询派件中的大货", "大货未入预付款查询"]

# 王建国 of 上海浦东新区 logs in with a login of his own on a shared PostgreSQL server. The host is
# asked to open the center edit window: it refuses, and its 大货业务 menu offers no center window.
CASES["shared-server-site-clerk-windows"] = {
    "about": "a site's clerk on a shared server: --open of a center window refused, no center window in 大货业务",
    "clerk": "site",
    "args": ["--open", "frm_CenterEdit111"],
    "steps": [
        ("expect_dialog", "详细：本登录是网点的操作员，不能使用“中心大货编辑”窗口。", "大货业务"),
        ("dismiss", "click:确定"),  # shown before the main window had the keyboard
        ("expect_menu", "大货业务", SITE_WINDOWS),
    ],
}

# The record he uploads is registered by him at his site, as the server says he is, whatever his
# workstation's settings would have said.
CASES["shared-server-site-clerk-upload"] = {
    "about": "a site's clerk on a shared server: a waybill typed and uploaded, registered in his name at his site",
    "clerk": "site",
    "args": ["--open", "frm_biggoodInput111"],
    "steps": [
        *site_waybill("668800007701", "95", "1", [], "上海闵行区", "Minhang Road 77"),
        *upload("详细：保存成功 1,保存失败0条."),
        ("expect_server", "select BILL_CODE, SEND_SITE, REGISTER_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_SITE "
                          "from TAB_BIG_GOODS where BILL_CODE = '668800007701'",
         [("668800007701", "上海浦东新区", "上海浦东新区", "王建国", "上海财务中心", "上海闵行区")]),
    ],
}

# 李振华 of 上海分拨中心 corrects a weight in 中心大货编辑: the server takes it in his name and keeps
# its own record of the change.
CASES["shared-server-center-clerk"] = {
    "about": "a transfer center's clerk on a shared server: its windows in 大货业务, a weight corrected and saved",
    "clerk": "center",
    "args": ["--open", "frm_CenterEdit111"],
    "steps": [
        *by_list([OUTBOUND_44KG]),
        ("key", "F5"),
        ("expect_rows", ("单号", "重量"), [(OUTBOUND_44KG, "44.5")]),
        ("click_cell", 0, "重量"),
        ("type", "150"), ("key", "Return"),
        ("expect_rows", ("单号", "重量"), [(OUTBOUND_44KG, "150")]),
        ("key", "ctrl+s"),
        ("expect_dialog", "详细：数据保存成功！", "中心大货编辑"), ("dismiss", "Return"),
        ("expect_server", "select WEIGHT, BIG_GOODS_FEE, MODIFIER, MODIFIER_CODE, MODIFY_SITE from TAB_BIG_GOODS "
                          f"where BILL_CODE = '{OUTBOUND_44KG}'", [("150", "87", "李振华", "0219102", "上海分拨中心")]),
        ("expect_server", "select OPERATION, LOGIN_NAME like '%_center', OLD_VALUES->>'weight', NEW_VALUES->>'weight' "
                          f"from KV_BIG_GOODS_AUDIT where BILL_CODE = '{OUTBOUND_44KG}'", [("UPDATE", "t", "44.5", "150")]),
        ("expect_menu", "大货业务", ["大货中心代理录入", "中心大货查询", "中心大货编辑", "大货批量录帐", "大货未入预付款查询"]),
    ],
}

# 李振华 posts the signed-for goods of the list in 大货批量录帐 and deletes the one the site list
# cannot settle; the save goes through under his login: the posting in his name, the deletion in
# the modification log naming him, both in the server's own record of changes.
CASES["shared-server-center-clerk-accounting"] = {
    "about": "a transfer center's clerk on a shared server: 大货批量录帐 posts, a record is deleted, the save is taken",
    "clerk": "center",
    "args": ["--open", "frm_CenterRecord111"],
    "steps": [
        *by_list([OUTBOUND_44KG, SIGNED_BY_SECOND_LEVEL, SIGNED_BY_UNLISTED]),
        ("key", "F5"),
        ("expect_rows", ("单号",), [(OUTBOUND_44KG,), (SIGNED_BY_SECOND_LEVEL,), (SIGNED_BY_UNLISTED,)], False),
        ("click", "button:批量录帐"),
        ("expect_dialog", "详细：批量录帐完毕，录帐2条，未录帐1条！", "大货批量录帐"),
        ("dismiss", "Return"),
        ("click_cell_of", "单号", SIGNED_BY_UNLISTED, "单号"),
        ("key", "ctrl+Delete"),
        ("expect_dialog", "删除记录?", "确认"), ("dismiss", "click:确定"),
        ("expect_rows", ("单号",), [(OUTBOUND_44KG,), (SIGNED_BY_SECOND_LEVEL,)], False),
        ("click", "tool:保存"),
        ("expect_dialog", "详细：数据保存成功！", "大货批量录帐"),
        ("dismiss", "Return"),
        ("expect_server", "select BILL_CODE, BL_RECORD_AUDITOR, MODIFIER, MODIFIER_CODE from TAB_BIG_GOODS "
                          f"where BILL_CODE in ('{OUTBOUND_44KG}', '{SIGNED_BY_SECOND_LEVEL}', '{SIGNED_BY_UNLISTED}') "
                          "order by BILL_CODE",
         [(OUTBOUND_44KG, "1", "李振华", "0219102"), (SIGNED_BY_SECOND_LEVEL, "1", "李振华", "0219102")]),
        ("expect_server", "select OPERATION_TYPE, MODIFIER, MODIFIER_CODE, MODIFY_SITE from TAB_MODIFY "
                          f"where BILL_CODE = '{SIGNED_BY_UNLISTED}'", [("删除", "李振华", "0219102", "上海分拨中心")]),
        ("expect_server", "select BILL_CODE, OPERATION from KV_BIG_GOODS_AUDIT order by BILL_CODE, AUDIT_ID",
         [(OUTBOUND_44KG, "UPDATE"), (SIGNED_BY_SECOND_LEVEL, "UPDATE"), (SIGNED_BY_UNLISTED, "DELETE")]),
    ],
}

# 李振华 enters two waybills on behalf of two sites in 大货中心代理录入 and uploads them: the server
# takes them registered by him at his center.
CASES["shared-server-center-clerk-entry"] = {
    "about": "a transfer center's clerk on a shared server: two waybills entered on behalf of sites, uploaded",
    "clerk": "center",
    "args": ["--open", "frm_biggoodCenterInput111"],
    "steps": [
        *center_waybill("668800007801", "上海浦东新区张江", "杭州西湖区", "95", "1", "Xihu Road 1"),
        *center_waybill("668800007802", "上海闵行区", "南京鼓楼区", "120", "2", "Gulou Road 2"),
        *upload("详细：保存成功 2,保存失败0条."),
        ("expect_server", "select BILL_CODE, SEND_SITE, DISPATCH_SITE, REGISTER_SITE, REGISTER_MAN from TAB_BIG_GOODS "
                          "where BILL_CODE like '66880000780%' order by BILL_CODE",
         [("668800007801", "上海浦东新区", "杭州西湖区", "上海分拨中心", "李振华"),
          ("668800007802", "上海闵行区", "南京鼓楼区", "上海分拨中心", "李振华")]),
    ],
}

# A record of 杭州财务中心 on both sides, entered by the owner: 中心大货编辑 lists it (the window
# does not narrow to the center's own records), but the server keeps it from 李振华's save, and
# he is told which waybill, with the weight he typed still in the grid.
HANGZHOU_RECORD = "668800007901"

CASES["shared-server-center-clerk-foreign-record"] = {
    "about": "a transfer center's clerk on a shared server: a correction of another center's record is refused, the waybill named",
    "clerk": "center",
    "args": ["--open", "frm_CenterEdit111"],
    "steps": [
        ("server_change", "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, "
                          "SEND_FINANCE_CENTER, DISPATCH_SITE, DISPATCH_FINANCE_CENTER, BIG_GOODS_FEE, DISPATCH_FEE, "
                          "CENTER_ACCEPT_FEE, REGISTER_SITE, REGISTER_MAN, BL_RECORD_AUDITOR, BIG_GOODS_TYPE) values "
                          f"('{HANGZHOU_RECORD}', localtimestamp(0), 90, 1, '杭州西湖区', '杭州财务中心', '杭州拱墅区', "
                          "'杭州财务中心', 65, 32.5, 33, '杭州西湖区', '某人', 0, '超重')"),
        *by_list([HANGZHOU_RECORD]),
        ("key", "F5"),
        ("expect_rows", ("单号", "重量"), [(HANGZHOU_RECORD, "90")]),
        ("click_cell", 0, "重量"),
        ("type", "150"), ("key", "Return"),
        ("key", "ctrl+s"),
        ("expect_dialog", f"详细：本登录无权修改单号 {HANGZHOU_RECORD} 的记录。服务器上的权限不允许本登录改动这条记录"
                          "（它不属于本登录可以改动的记录）。", "中心大货编辑"),
        ("dismiss", "Return"),
        ("expect_rows", ("单号", "重量"), [(HANGZHOU_RECORD, "150")]),
        ("expect_server", f"select WEIGHT, MODIFIER from TAB_BIG_GOODS where BILL_CODE = '{HANGZHOU_RECORD}'", [("90", "")]),
    ],
}

# While 王建国 types, the owner moves his site to another finance center: the record his window
# priced under the old one is refused by the server's rights, as that record, with the reason,
# and stays staged.
CASES["shared-server-site-clerk-refused-by-rights"] = {
    "about": "a site's clerk on a shared server: a record the server's rights refuse stays staged, its reason shown",
    "clerk": "site",
    "args": ["--open", "frm_biggoodInput111"],
    "steps": [
        *site_waybill("668800007702", "95", "1", [], "上海闵行区", "Minhang Road 78"),
        ("server_change", "update TAB_SITE set SUPERIOR_FINANCE_CENTER = '杭州财务中心' where SITE_NAME = '上海浦东新区'"),
        ("key", "ctrl+s"),
        ("expect_dialog", "确定要存储此运单吗?", "提示"), ("dismiss", "Return"),
        ("expect_dialog", "详细：保存成功 0,保存失败1条.", "大货录单"),
        ("click_dialog_button", "显示详情..."),
        ("expect_dialog_text", "668800007702：服务器拒绝保存：本登录无权写入单号 668800007702 的记录。"
                               "服务器拒绝：本登录没有这项权限（new row violates row-level security policy for table "
                               "\"tab_big_goods\"）"),
        ("dismiss", "click:确定"),
        ("expect_rows", ("货单号", "重量"), [("668800007702", "95")]),
        ("expect_server", "select count(*) from TAB_BIG_GOODS where BILL_CODE = '668800007702'", [("0",)]),
    ],
}


# ---------------------------------------------------------------------------------------------
# Faults the host still has, run by hand (run_case.py NAME) until they are mended. Each table is
# what a clerk does and what they should then see.

PENDING_FAULTS = {}
