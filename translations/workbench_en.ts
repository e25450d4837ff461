<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AppError</name>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>CellEditorFit</name>
    <message>
        <source>这个值有 %1 个字符，超过了单元格编辑框的 %2 个；已在值面板中打开</source>
        <translation>This value has %1 characters, more than the %2 a cell editor takes; it was opened in the value panel</translation>
    </message>
    <message>
        <source>这个值有一行长 %1 个字符，超过了单元格编辑框一行的 %2 个；已在值面板中打开</source>
        <translation>This value has a line of %1 characters, more than the %2 a cell editor takes on a line; it was opened in the value panel</translation>
    </message>
</context>
<context>
    <name>ChangeHistory</name>
    <message>
        <source>表 %1 的列占用了 rowid、_rowid_ 和 oid 全部三个行号名称，无法指定单独一行</source>
        <translation>The columns of table %1 take all three row id names, rowid, _rowid_ and oid: no single row can be named</translation>
    </message>
</context>
<context>
    <name>ChangeHistoryDialog</name>
    <message>
        <source>更改历史</source>
        <translation>Change History</translation>
    </message>
    <message>
        <source>更改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>表</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>行数</source>
        <translation>Rows</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>最多保留</source>
        <translation>Keep at most</translation>
    </message>
    <message>
        <source>项更改，共</source>
        <translation>changes, in all</translation>
    </message>
    <message>
        <source>撤销到此处</source>
        <translation>Undo to Here</translation>
    </message>
    <message>
        <source>已撤销</source>
        <translation>undone</translation>
    </message>
    <message>
        <source>（更早的 %1 项更改超出了历史的上限，已不能撤销）</source>
        <translation>(%1 earlier changes went beyond the history&apos;s limit and can no longer be undone)</translation>
    </message>
    <message>
        <source>（打开数据库时）</source>
        <translation>(when the database was opened)</translation>
    </message>
    <message>
        <source>历史占用 %1</source>
        <translation>The history takes %1</translation>
    </message>
    <message>
        <source>重做到此处</source>
        <translation>Redo to Here</translation>
    </message>
</context>
<context>
    <name>ChangeReplay</name>
    <message>
        <source>更改历史中没有这么多可以撤销或重做的更改</source>
        <translation>The change history holds fewer changes to undo or redo</translation>
    </message>
    <message>
        <source>无法撤销“%1”：表 %2 的列在这项更改之后已改变，它不能再撤销</source>
        <translation>Cannot undo “%1”: the columns of table %2 changed after it; it can no longer be undone</translation>
    </message>
    <message>
        <source>无法重做“%1”：表 %2 的列在撤销之后已改变，它不能再重做</source>
        <translation>Cannot redo “%1”: the columns of table %2 changed after the undo; it can no longer be redone</translation>
    </message>
    <message>
        <source>无法撤销“%1”：表 %2 已不存在</source>
        <translation>Cannot undo “%1”: table %2 no longer exists</translation>
    </message>
    <message>
        <source>无法重做“%1”：表 %2 已不存在</source>
        <translation>Cannot redo “%1”: table %2 no longer exists</translation>
    </message>
    <message>
        <source>“%1”的记录已不在临时数据库中，它不能再撤销或重做</source>
        <translation>The record of “%1” is no longer in the temporary database; it can no longer be undone or redone</translation>
    </message>
    <message>
        <source>无法撤销“%1”：表 %2 的%3在这项更改之后又被修改过（其他程序、触发器或查询），未写入任何内容</source>
        <translation>Cannot undo “%1”: the %3 of table %2 was changed again after it (by another program, a trigger or a query); nothing was written</translation>
    </message>
    <message>
        <source>无法重做“%1”：表 %2 的%3在撤销之后又被修改过（其他程序、触发器或查询），未写入任何内容</source>
        <translation>Cannot redo “%1”: the %3 of table %2 was changed after the undo (by another program, a trigger or a query); nothing was written</translation>
    </message>
    <message>
        <source>无法撤销“%1”：表 %2 的%3在这项更改之后已被删除，未写入任何内容</source>
        <translation>Cannot undo “%1”: the %3 of table %2 was deleted after it; nothing was written</translation>
    </message>
    <message>
        <source>无法重做“%1”：表 %2 的%3在撤销之后已被删除，未写入任何内容</source>
        <translation>Cannot redo “%1”: the %3 of table %2 was deleted after the undo; nothing was written</translation>
    </message>
    <message>
        <source>无法撤销“%1”：表 %2 中%3的位置已被另一行占用，未写入任何内容</source>
        <translation>Cannot undo “%1”: another row of table %2 now stands where the %3 stood; nothing was written</translation>
    </message>
    <message>
        <source>无法重做“%1”：表 %2 中%3的位置已被另一行占用，未写入任何内容</source>
        <translation>Cannot redo “%1”: another row of table %2 now stands where the %3 stood; nothing was written</translation>
    </message>
    <message>
        <source>无法撤销“%1”：表 %2 拒绝了%3：%4；已全部回滚，未写入任何内容</source>
        <translation>Cannot undo “%1”: table %2 refused the %3: %4; all of it was rolled back, nothing was written</translation>
    </message>
    <message>
        <source>无法重做“%1”：表 %2 拒绝了%3：%4；已全部回滚，未写入任何内容</source>
        <translation>Cannot redo “%1”: table %2 refused the %3: %4; all of it was rolled back, nothing was written</translation>
    </message>
    <message>
        <source>更改的记录已损坏，不能撤销或重做</source>
        <translation>The record of the change is damaged; it cannot be undone or redone</translation>
    </message>
    <message>
        <source>行（rowid = %1）</source>
        <translation>row (rowid = %1)</translation>
    </message>
    <message>
        <source>行（主键 = %1）</source>
        <translation>row (primary key = %1)</translation>
    </message>
</context>
<context>
    <name>CipherSettings</name>
    <message>
        <source>页大小必须是 512 到 65536 之间的 2 的幂</source>
        <translation>The page size must be a power of 2 from 512 to 65536</translation>
    </message>
    <message>
        <source>密钥派生的迭代次数至少为 1</source>
        <translation>The key derivation needs at least 1 iteration</translation>
    </message>
    <message>
        <source>明文头的大小必须是 0 到 96 之间 16 的倍数</source>
        <translation>The plaintext header size must be a multiple of 16 from 0 to 96</translation>
    </message>
    <message>
        <source>有明文头的文件需要 16 字节（32 个十六进制数字）的盐</source>
        <translation>A file with a plaintext header needs a salt of 16 bytes (32 hexadecimal digits)</translation>
    </message>
    <message>
        <source>只有保留明文头的文件才单独保存盐</source>
        <translation>Only a file that keeps a plaintext header keeps its salt apart</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>加密格式</source>
        <translation>Cipher format</translation>
    </message>
    <message>
        <source>加密算法</source>
        <translation>Cipher</translation>
    </message>
    <message>
        <source>加密页大小</source>
        <translation>Cipher page size</translation>
    </message>
    <message>
        <source>密钥派生算法</source>
        <translation>Key derivation</translation>
    </message>
    <message>
        <source>密钥派生迭代次数</source>
        <translation>Key derivation iterations</translation>
    </message>
    <message>
        <source>HMAC 算法</source>
        <translation>HMAC algorithm</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>HMAC 页号字节序</source>
        <translation>HMAC page number byte order</translation>
    </message>
    <message>
        <source>大端序</source>
        <translation>Big-endian</translation>
    </message>
    <message>
        <source>小端序</source>
        <translation>Little-endian</translation>
    </message>
    <message>
        <source>每页保留字节</source>
        <translation>Reserved bytes per page</translation>
    </message>
    <message>
        <source>明文头大小</source>
        <translation>Plaintext header size</translation>
    </message>
    <message>
        <source>盐</source>
        <translation>Salt</translation>
    </message>
    <message>
        <source>SQLCipher 2（页号大端序）</source>
        <translation>SQLCipher 2 (big-endian page numbers)</translation>
    </message>
    <message>
        <source>页大小 %1 太小：每页保留 %2 字节给 IV 和 HMAC 后，剩下的不足 SQLite 需要的 480 字节</source>
        <translation>A page size of %1 is too small: after the %2 bytes each page keeps for the IV and the HMAC, less than the 480 bytes SQLite needs are left</translation>
    </message>
</context>
<context>
    <name>CipherSettingsDialog</name>
    <message>
        <source>加密设置</source>
        <translation>Encryption Settings</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>格式：</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>页大小：</source>
        <translation>Page size:</translation>
    </message>
    <message>
        <source>密钥派生迭代次数：</source>
        <translation>Key derivation iterations:</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>密钥派生算法：</source>
        <translation>Key derivation algorithm:</translation>
    </message>
    <message>
        <source>HMAC 算法：</source>
        <translation>HMAC algorithm:</translation>
    </message>
    <message>
        <source> 字节</source>
        <translation> bytes</translation>
    </message>
    <message>
        <source>明文头：</source>
        <translation>Plaintext header:</translation>
    </message>
    <message>
        <source>32 个十六进制数字</source>
        <translation>32 hex digits</translation>
    </message>
    <message>
        <source>随机生成</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>盐：</source>
        <translation>Salt:</translation>
    </message>
</context>
<context>
    <name>CipherVfs</name>
    <message>
        <source>无法加密文件 %1 的第 %2 页</source>
        <translation>Page %2 of the file %1 could not be encrypted</translation>
    </message>
    <message>
        <source>文件 %1 的第 %2 页未通过 HMAC 校验：该页已损坏或被篡改，未读取其内容</source>
        <translation>Page %2 of the file %1 failed its HMAC check: the page is damaged or was tampered with, and nothing of it was read</translation>
    </message>
</context>
<context>
    <name>ColumnCommands</name>
    <message>
        <source>已停止，表未改变</source>
        <translation>Stopped; the table is unchanged</translation>
    </message>
    <message>
        <source>保留数据并继续</source>
        <translation>Keep the Data and Go On</translation>
    </message>
    <message>
        <source>添加字段</source>
        <translation>Add Field</translation>
    </message>
    <message>
        <source>新增字段违反约束!</source>
        <translation>The new field violates a constraint!</translation>
    </message>
    <message>
        <source>add fail!</source>
        <translation>Adding the field failed!</translation>
    </message>
    <message>
        <source>表中该列有纪录无法删除</source>
        <translation>The column holds records and cannot be deleted</translation>
    </message>
    <message>
        <source>无法删除最后一列</source>
        <translation>The last column cannot be deleted</translation>
    </message>
    <message>
        <source>删除字段</source>
        <translation>Delete Field</translation>
    </message>
    <message>
        <source>表中该列有纪录无法修改</source>
        <translation>The column holds records and cannot be modified</translation>
    </message>
    <message>
        <source>修改字段</source>
        <translation>Modify Field</translation>
    </message>
    <message>
        <source>已检查 %1 / %2 行</source>
        <translation>Checked %1 / %2 rows</translation>
    </message>
    <message>
        <source>

仍要修改该列的类型吗？</source>
        <translation>

Change the type of the column all the same?</translation>
    </message>
    <message>
        <source>已复制 %1 / %2 行</source>
        <translation>Copied %1 / %2 rows</translation>
    </message>
    <message>
        <source>已完成，保留了 %1 行</source>
        <translation>Done; %1 rows kept</translation>
    </message>
    <message>
        <source>修改表</source>
        <translation>Edit Table</translation>
    </message>
    <message>
        <source>修改未执行，表未改变</source>
        <translation>Nothing was changed; the table is as it was</translation>
    </message>
    <message>
        <source>视图</source>
        <translation>View</translation>
    </message>
    <message>
        <source>触发器</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>索引</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>表</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>%1 %2（%3）</source>
        <translation>%1 %2 (%3)</translation>
    </message>
    <message>
        <source>已修改表 %1</source>
        <translation>Table %1 was changed</translation>
    </message>
    <message>
        <source>无法这样修改表：%1</source>
        <translation>The table cannot be changed this way: %1</translation>
    </message>
    <message>
        <source>修改后以下对象将无法使用，其中其他表的外键不能单独删除，表未改变：
%1</source>
        <translation>After the change these objects would no longer work, and another table&apos;s foreign key cannot be dropped alone; the table is as it was:
%1</translation>
    </message>
    <message>
        <source>修改后以下对象将无法使用：
%1

删除它们并修改表吗？</source>
        <translation>After the change these objects would no longer work:
%1

Drop them and change the table?</translation>
    </message>
    <message>
        <source>表中的行不满足新的定义，表未改变：
%1</source>
        <translation>Rows of the table break the new definition; the table is as it was:
%1</translation>
    </message>
    <message>
        <source>%1

仍要修改表吗？</source>
        <translation>%1

Change the table all the same?</translation>
    </message>
    <message>
        <source>已创建表 %1</source>
        <translation>Table %1 was created</translation>
    </message>
</context>
<context>
    <name>ColumnFilterBar</name>
    <message>
        <source>筛选</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>筛选“%1”：包含的文字，或比较：&gt; 5、= &apos;abc&apos;、= NULL；回车应用</source>
        <translation>Filter “%1”: a text it contains, or a comparison: &gt; 5, = &apos;abc&apos;, = NULL; Return applies it</translation>
    </message>
</context>
<context>
    <name>CompareScript</name>
    <message>
        <source>表 %1 的行没有比较（%2）：写入第二个文件的全部行</source>
        <translation>The rows of table %1 were not compared (%2): every row of the second file is written</translation>
    </message>
    <message>
        <source>不能重建表 %1：读不懂它的定义</source>
        <translation>Cannot rebuild table %1: its definition cannot be read</translation>
    </message>
    <message>
        <source>把第一个数据库变成第二个数据库的 SQL 脚本</source>
        <translation>SQL script that turns the first database into the second</translation>
    </message>
    <message>
        <source>两个数据库没有差异</source>
        <translation>The two databases do not differ</translation>
    </message>
</context>
<context>
    <name>CompareWindow</name>
    <message>
        <source>只在第一个文件中</source>
        <translation>Only in the first file</translation>
    </message>
    <message>
        <source>只在第二个文件中</source>
        <translation>Only in the second file</translation>
    </message>
    <message>
        <source>不同</source>
        <translation>Differs</translation>
    </message>
    <message>
        <source>比较数据库</source>
        <translation>Compare Databases</translation>
    </message>
    <message>
        <source>重新比较</source>
        <translation>Compare Again</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>差异</source>
        <translation>Difference</translation>
    </message>
    <message>
        <source>（第一个文件中没有）</source>
        <translation>(not in the first file)</translation>
    </message>
    <message>
        <source>（第二个文件中没有）</source>
        <translation>(not in the second file)</translation>
    </message>
    <message>
        <source>架构</source>
        <translation>Schema</translation>
    </message>
    <message>
        <source>表</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>仅在第一个</source>
        <translation>Only in first</translation>
    </message>
    <message>
        <source>仅在第二个</source>
        <translation>Only in second</translation>
    </message>
    <message>
        <source>相同</source>
        <translation>Same</translation>
    </message>
    <message>
        <source>行的匹配</source>
        <translation>Rows matched</translation>
    </message>
    <message>
        <source>显示更多</source>
        <translation>Show More</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>生成脚本后，这里显示把第一个数据库变成第二个数据库的 SQL</source>
        <translation>After Make Script, the SQL that turns the first database into the second shows here</translation>
    </message>
    <message>
        <source>脚本</source>
        <translation>Script</translation>
    </message>
    <message>
        <source>生成脚本</source>
        <translation>Make Script</translation>
    </message>
    <message>
        <source>保存脚本…</source>
        <translation>Save Script…</translation>
    </message>
    <message>
        <source>在当前数据库执行</source>
        <translation>Run on Current Database</translation>
    </message>
    <message>
        <source>文件不存在：%1</source>
        <translation>The file does not exist: %1</translation>
    </message>
    <message>
        <source>第一个：（当前数据库已关闭）</source>
        <translation>First: (the current database is closed)</translation>
    </message>
    <message>
        <source>当前数据库已关闭：打开一个数据库后，可以重新比较</source>
        <translation>The current database is closed: open a database to compare again</translation>
    </message>
    <message>
        <source>第一个（当前数据库）：%1</source>
        <translation>First (current database): %1</translation>
    </message>
    <message>
        <source>第二个：%1</source>
        <translation>Second: %1</translation>
    </message>
    <message>
        <source>正在比较…</source>
        <translation>Comparing…</translation>
    </message>
    <message>
        <source>正在比较表 %1（第 %2 个，共 %3 个）：已读取 %4 行</source>
        <translation>Comparing table %1 (%2 of %3): %4 rows read</translation>
    </message>
    <message>
        <source>正在生成脚本：已读取 %1 行</source>
        <translation>Making the script: %1 rows read</translation>
    </message>
    <message>
        <source>%1：当前数据库要写入，读取让给了它</source>
        <translation>%1: the current database was to be written, and the reading made way for it</translation>
    </message>
    <message>
        <source>比较已停止</source>
        <translation>Comparison stopped</translation>
    </message>
    <message>
        <source>比较完成：两个数据库相同（%1 个表，%2 行）</source>
        <translation>Comparison finished: the two databases are the same (%1 tables, %2 rows)</translation>
    </message>
    <message>
        <source>比较完成：架构差异 %1 处；%2 个表的行不同：仅在第一个 %3 行，仅在第二个 %4 行，不同 %5 行</source>
        <translation>Comparison finished: %1 schema differences; rows differ in %2 tables: %3 rows only in the first, %4 only in the second, %5 changed</translation>
    </message>
    <message>
        <source>正在读取表 %1 不同的行…</source>
        <translation>Reading the rows of table %1 that differ…</translation>
    </message>
    <message>
        <source>读取已停止</source>
        <translation>Reading stopped</translation>
    </message>
    <message>
        <source>%1；已列出 %2 处差异，还有更多</source>
        <translation>%1; %2 differences listed, more follow</translation>
    </message>
    <message>
        <source>%1；已列出 %2 处差异</source>
        <translation>%1; %2 differences listed</translation>
    </message>
    <message>
        <source>正在生成脚本…</source>
        <translation>Making the script…</translation>
    </message>
    <message>
        <source>生成脚本已停止</source>
        <translation>Making the script stopped</translation>
    </message>
    <message>
        <source>脚本共 %1，这里只显示开头的部分；保存和执行的是整个脚本。</source>
        <translation>The script is %1; only its beginning is shown here, the whole of it is saved and run.</translation>
    </message>
    <message>
        <source>脚本共 %1。</source>
        <translation>The script is %1.</translation>
    </message>
    <message>
        <source>保存脚本</source>
        <translation>Save Script</translation>
    </message>
    <message>
        <source>SQL 文件(*.sql)|*.sql</source>
        <translation>SQL files (*.sql)|*.sql</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write file %1: %2</translation>
    </message>
    <message>
        <source>脚本已保存到 %1</source>
        <translation>Script saved to %1</translation>
    </message>
    <message>
        <source>数据库正忙：请等正在进行的操作结束</source>
        <translation>The database is busy: wait until the operation under way has ended</translation>
    </message>
    <message>
        <source>在当前数据库 %1 上执行脚本（%2）？
全部语句在一个事务中执行，出错或停止时全部撤销。</source>
        <translation>Run the script (%2) on the current database %1?
All its statements run in one transaction, undone entirely on an error or a stop.</translation>
    </message>
    <message>
        <source>比较脚本</source>
        <translation>comparison script</translation>
    </message>
    <message>
        <source>执行比较脚本</source>
        <translation>Running the comparison script</translation>
    </message>
    <message>
        <source>已执行 %1 条语句</source>
        <translation>%1 statements run</translation>
    </message>
    <message>
        <source>正在执行脚本…</source>
        <translation>Running the script…</translation>
    </message>
    <message>
        <source>脚本已执行：%1 条语句</source>
        <translation>Script run: %1 statements</translation>
    </message>
    <message>
        <source>脚本已停止，当前数据库没有改变</source>
        <translation>Script stopped; the current database is unchanged</translation>
    </message>
    <message>
        <source>脚本执行失败，当前数据库没有改变：%1</source>
        <translation>The script failed; the current database is unchanged: %1</translation>
    </message>
    <message>
        <source>%1 %2：%3</source>
        <translation>%1 %2: %3</translation>
    </message>
</context>
<context>
    <name>Connection</name>
    <message>
        <source>数据库正忙：一条语句仍在执行，请等它结束或停止它</source>
        <translation>The database is busy: a statement is still running; wait for it to end or stop it</translation>
    </message>
    <message>
        <source>语句已失效：它对数据库的使用已经结束</source>
        <translation>The statement is no longer valid: its use of the database has ended</translation>
    </message>
    <message>
        <source>SQLiteExecute error: %1</source>
        <translation>SQLiteExecute error: %1</translation>
    </message>
</context>
<context>
    <name>ConstraintListModel</name>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>定义</source>
        <translation>Definition</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
</context>
<context>
    <name>CreateTableSql</name>
    <message>
        <source>表名不能为空</source>
        <translation>The table name must not be empty</translation>
    </message>
    <message>
        <source>Error:no field!</source>
        <translation>Error: no field!</translation>
    </message>
</context>
<context>
    <name>CsvImportJob</name>
    <message>
        <source>无法打开文件 %1：%2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
    <message>
        <source>列 %1 的类型 %2 无效</source>
        <translation>The type %2 of column %1 is not valid</translation>
    </message>
    <message>
        <source>表 %1 不存在</source>
        <translation>The table %1 does not exist</translation>
    </message>
    <message>
        <source>第 %1 行有 %2 个字段，应为 %3 个</source>
        <translation>Line %1 has %2 fields instead of %3</translation>
    </message>
    <message>
        <source>第 %1 行的值被拒绝：%2</source>
        <translation>A value of line %1 was refused: %2</translation>
    </message>
    <message>
        <source>第 %1 行列 %2 的值被拒绝：%3</source>
        <translation>The value of line %1, column %2 was refused: %3</translation>
    </message>
    <message>
        <source>第 %1 行列 %2 的值有 %3 字节，超过了 SQLite 的上限 %4 字节</source>
        <translation>The value of line %1, column %2 has %3 bytes, more than SQLite takes (%4 bytes)</translation>
    </message>
</context>
<context>
    <name>CsvReader</name>
    <message>
        <source>读取文件时出错：%1</source>
        <translation>Error while reading the file: %1</translation>
    </message>
    <message>
        <source>第 %1 行：引号中的字段直到文件结尾都没有结束</source>
        <translation>Line %1: a quoted field does not end before the end of the file</translation>
    </message>
    <message>
        <source>无法创建临时文件：%1</source>
        <translation>Cannot create a temporary file: %1</translation>
    </message>
    <message>
        <source>无法写入临时文件：%1</source>
        <translation>Cannot write the temporary file: %1</translation>
    </message>
    <message>
        <source>无法读取临时文件：%1</source>
        <translation>Cannot read the temporary file: %1</translation>
    </message>
</context>
<context>
    <name>DBNavigator</name>
    <message>
        <source>第一条</source>
        <translation>First</translation>
    </message>
    <message>
        <source>上一条</source>
        <translation>Prior</translation>
    </message>
    <message>
        <source>下一条</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>最后一条</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>插入</source>
        <translation>Insert</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Post</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
</context>
<context>
    <name>DataViewTools</name>
    <message>
        <source>筛选：</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>包含的文字，或比较：&gt; 5、= &apos;abc&apos;、= NULL</source>
        <translation>Text contained, or a comparison: &gt; 5, = &apos;abc&apos;, = NULL</translation>
    </message>
    <message>
        <source>回车应用筛选；清空后显示全部行</source>
        <translation>Enter applies the filter; an empty filter shows every row</translation>
    </message>
    <message>
        <source>查找：</source>
        <translation>Find:</translation>
    </message>
    <message>
        <source>单元格中包含的文字</source>
        <translation>Text a cell contains</translation>
    </message>
    <message>
        <source>查找下一个</source>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>查找下一个 (F3)</source>
        <translation>Find next (F3)</translation>
    </message>
    <message>
        <source>关闭查找 (Esc)</source>
        <translation>Close the find bar (Esc)</translation>
    </message>
    <message>
        <source>所有列</source>
        <translation>All columns</translation>
    </message>
    <message>
        <source>筛选：%1</source>
        <translation>Filter: %1</translation>
    </message>
    <message>
        <source>已停止查找</source>
        <translation>Finding stopped</translation>
    </message>
    <message>
        <source>找到：第 %1 行（已从头开始查找）</source>
        <translation>Found: row %1 (searched again from the top)</translation>
    </message>
    <message>
        <source>找到：第 %1 行</source>
        <translation>Found: row %1</translation>
    </message>
    <message>
        <source>未找到“%1”</source>
        <translation>“%1” was not found</translation>
    </message>
    <message>
        <source>正在查找…第 %1 行</source>
        <translation>Finding… row %1</translation>
    </message>
    <message>
        <source>列筛选</source>
        <translation>Column filters</translation>
    </message>
    <message>
        <source>为每一列显示一个筛选框</source>
        <translation>Show a filter box for every column</translation>
    </message>
</context>
<context>
    <name>DatabaseFacts</name>
    <message>
        <source>外键约束失败：表 %1 中没有被引用的行</source>
        <translation>Foreign key constraint failed: the referenced row is missing from table %1</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>File size</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>页大小</source>
        <translation>Page size</translation>
    </message>
    <message>
        <source>页数</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>空闲页</source>
        <translation>Free pages</translation>
    </message>
    <message>
        <source>编码</source>
        <translation>Encoding</translation>
    </message>
    <message>
        <source>日志模式</source>
        <translation>Journal mode</translation>
    </message>
    <message>
        <source>引擎版本</source>
        <translation>Engine version</translation>
    </message>
    <message>
        <source>%1 未能执行完：%2</source>
        <translation>%1 could not run to its end: %2</translation>
    </message>
    <message>
        <source>没有返回结果</source>
        <translation>it returned no result</translation>
    </message>
    <message>
        <source>加密格式</source>
        <translation>Cipher format</translation>
    </message>
    <message>
        <source>未加密</source>
        <translation>Not encrypted</translation>
    </message>
</context>
<context>
    <name>DatabaseShape</name>
    <message>
        <source>主键使用排序规则 %1，本程序没有它</source>
        <translation>the primary key uses collation %1, which this program does not have</translation>
    </message>
</context>
<context>
    <name>DatabaseTools</name>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>完整性检查</source>
        <translation>Integrity Check</translation>
    </message>
    <message>
        <source>压缩数据库</source>
        <translation>Compact Database</translation>
    </message>
    <message>
        <source>数据库信息</source>
        <translation>Database Information</translation>
    </message>
    <message>
        <source>正在检查数据库…</source>
        <translation>Checking the database…</translation>
    </message>
    <message>
        <source>完整性检查已停止</source>
        <translation>The integrity check was stopped</translation>
    </message>
    <message>
        <source>未发现问题</source>
        <translation>No problems found</translation>
    </message>
    <message>
        <source>发现 %1 个问题：</source>
        <translation>Problems found: %1</translation>
    </message>
    <message>
        <source>表</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>行</source>
        <translation>Row</translation>
    </message>
    <message>
        <source>问题</source>
        <translation>Problem</translation>
    </message>
    <message>
        <source>项目</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>正在重写数据库文件…</source>
        <translation>Rewriting the database file…</translation>
    </message>
    <message>
        <source>压缩已停止，数据库未改变</source>
        <translation>Compacting was stopped; the database is unchanged</translation>
    </message>
    <message>
        <source>压缩完成：文件大小由 %1 变为 %2</source>
        <translation>Compacted: the file size went from %1 to %2</translation>
    </message>
</context>
<context>
    <name>DifferenceRowsModel</name>
    <message>
        <source>差异</source>
        <translation>Difference</translation>
    </message>
    <message>
        <source>仅在第一个</source>
        <translation>Only in first</translation>
    </message>
    <message>
        <source>仅在第二个</source>
        <translation>Only in second</translation>
    </message>
    <message>
        <source>第二个</source>
        <translation>Second</translation>
    </message>
    <message>
        <source>第一个</source>
        <translation>First</translation>
    </message>
</context>
<context>
    <name>EditCommands</name>
    <message numerus="yes">
        <source>数据库已关闭，更改历史中的 %1 项更改不能再撤销或重做</source>
        <translation>
            <numerusform>The database was closed: the %1 change of the change history can no longer be undone or redone</numerusform>
            <numerusform>The database was closed: the %1 changes of the change history can no longer be undone or redone</numerusform>
        </translation>
    </message>
    <message>
        <source>这项更改未能记入更改历史，不能撤销：%1</source>
        <translation>This change could not be recorded in the change history and cannot be undone: %1</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>更改历史…</source>
        <translation>Change History…</translation>
    </message>
    <message>
        <source>撤销 未保存的修改</source>
        <translation>Undo Unsaved Changes</translation>
    </message>
    <message>
        <source>撤销 %1</source>
        <translation>Undo %1</translation>
    </message>
    <message>
        <source>撤销（更早的更改超出了历史的上限）</source>
        <translation>Undo (earlier changes went beyond the history&apos;s limit)</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做 %1</source>
        <translation>Redo %1</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>已放弃未保存的修改</source>
        <translation>The unsaved changes were discarded</translation>
    </message>
    <message>
        <source>已处理 %1 / %2 行</source>
        <translation>%1 of %2 rows done</translation>
    </message>
    <message>
        <source>已撤销：%1</source>
        <translation>Undone: %1</translation>
    </message>
    <message>
        <source>已重做：%1</source>
        <translation>Redone: %1</translation>
    </message>
    <message>
        <source>已撤销 %1 项更改</source>
        <translation>%1 changes undone</translation>
    </message>
    <message>
        <source>已重做 %1 项更改</source>
        <translation>%1 changes redone</translation>
    </message>
    <message>
        <source>撤销已停止，未写入任何内容</source>
        <translation>The undo was stopped; nothing was written</translation>
    </message>
    <message>
        <source>重做已停止，未写入任何内容</source>
        <translation>The redo was stopped; nothing was written</translation>
    </message>
</context>
<context>
    <name>ErrorGuard</name>
    <message>
        <source>SQLite 管理工具</source>
        <translation>SQLite Workbench</translation>
    </message>
</context>
<context>
    <name>ExportCommands</name>
    <message>
        <source>JSON 文件(*.json)|*.json|JSON Lines 文件，每行一个对象(*.jsonl)|*.jsonl</source>
        <translation>JSON files(*.json)|*.json|JSON Lines files, one object a line(*.jsonl)|*.jsonl</translation>
    </message>
    <message>
        <source>表数据为 JSON…</source>
        <translation>Table Data as JSON…</translation>
    </message>
    <message>
        <source>查询结果为 JSON…</source>
        <translation>Query Result as JSON…</translation>
    </message>
    <message>
        <source>导出为 JSON…</source>
        <translation>Export as JSON…</translation>
    </message>
    <message>
        <source>CSV 文件(*.csv)|*.csv</source>
        <translation>CSV files(*.csv)|*.csv</translation>
    </message>
    <message>
        <source>SQL 文件(*.sql)|*.sql</source>
        <translation>SQL files(*.sql)|*.sql</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>表数据为 CSV…</source>
        <translation>Table Data as CSV…</translation>
    </message>
    <message>
        <source>表数据为 SQL…</source>
        <translation>Table Data as SQL…</translation>
    </message>
    <message>
        <source>查询结果为 CSV…</source>
        <translation>Query Result as CSV…</translation>
    </message>
    <message>
        <source>查询结果为 SQL…</source>
        <translation>Query Result as SQL…</translation>
    </message>
    <message>
        <source>导出为 CSV…</source>
        <translation>Export as CSV…</translation>
    </message>
    <message>
        <source>导出为 SQL…</source>
        <translation>Export as SQL…</translation>
    </message>
    <message>
        <source>不能导出到正在打开的数据库文件 %1</source>
        <translation>Cannot export into the open database file %1</translation>
    </message>
    <message>
        <source>请先在左侧选择要导出的表</source>
        <translation>First select the table to export on the left</translation>
    </message>
    <message>
        <source>导出表 %1</source>
        <translation>Export Table %1</translation>
    </message>
    <message>
        <source>没有可导出的查询结果</source>
        <translation>There is no query result to export</translation>
    </message>
    <message>
        <source>导出查询结果</source>
        <translation>Export Query Result</translation>
    </message>
    <message>
        <source>查询结果</source>
        <translation>query result</translation>
    </message>
    <message>
        <source>导出到 %1</source>
        <translation>Exporting to %1</translation>
    </message>
    <message>
        <source>已导出 %1 行</source>
        <translation>Exported %1 rows</translation>
    </message>
    <message>
        <source>已导出 %1 / %2 行</source>
        <translation>Exported %1 / %2 rows</translation>
    </message>
    <message numerus="yes">
        <source>已导出 %1 行到 %2</source>
        <translation>
            <numerusform>Exported %1 row to %2</numerusform>
            <numerusform>Exported %1 rows to %2</numerusform>
        </translation>
    </message>
    <message>
        <source>导出已停止，没有写入文件</source>
        <translation>The export was stopped; no file was written</translation>
    </message>
    <message>
        <source>导出失败：%1</source>
        <translation>The export failed: %1</translation>
    </message>
</context>
<context>
    <name>ExportJob</name>
    <message>
        <source>无法创建文件 %1：%2</source>
        <translation>Cannot create the file %1: %2</translation>
    </message>
    <message>
        <source>写入文件 %1 时出错：%2</source>
        <translation>Error while writing the file %1: %2</translation>
    </message>
</context>
<context>
    <name>FieldGrid</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>default value</source>
        <translation>Default value</translation>
    </message>
    <message>
        <source>primary key</source>
        <translation>Primary key</translation>
    </message>
    <message>
        <source>Not Null</source>
        <translation>Not null</translation>
    </message>
</context>
<context>
    <name>FieldLength</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; is not a valid integer value</translation>
    </message>
</context>
<context>
    <name>FileFormat</name>
    <message>
        <source>该文件是未加密的 SQLite 数据库，不需要密码；已按未加密的数据库打开。</source>
        <translation>The file is an unencrypted SQLite database and needs no password; it was opened unencrypted.</translation>
    </message>
    <message>
        <source>该文件是加密的数据库，需要密码才能打开：请用 文件 / 打开数据库 打开并输入密码!</source>
        <translation>This file is an encrypted database and needs its password: open it with File / Open Database and enter the password!</translation>
    </message>
    <message>
        <source>无法打开该文件：密码错误，或者该文件不是数据库，或者它的加密设置不是 SQLCipher 4、3、2、1 的默认设置；如果知道它的加密设置，请用 文件 / 以加密设置打开… 打开!</source>
        <translation>The file cannot be opened: the password is wrong, or the file is not a database, or its encryption settings are not the defaults of SQLCipher 4, 3, 2 or 1; if you know its settings, open it with File / Open with Encryption Settings…!</translation>
    </message>
    <message>
        <source>该文件不是数据库：它既不是 SQLite 数据库，也不像加密的数据库!</source>
        <translation>This file is not a database: it is neither a SQLite database nor does it look like an encrypted one!</translation>
    </message>
</context>
<context>
    <name>GridCommands</name>
    <message>
        <source>在表格中显示文本</source>
        <translation>Show Text in Grid</translation>
    </message>
</context>
<context>
    <name>GridCopy</name>
    <message>
        <source>选中了 %1 个单元格，一次最多复制 %2 个；未复制</source>
        <translation>%1 cells are selected and at most %2 can be copied at a time; nothing was copied</translation>
    </message>
    <message>
        <source>选中的值超过 %1 个字符，一次最多复制这么多；未复制</source>
        <translation>The selected values exceed %1 characters, the most that can be copied at a time; nothing was copied</translation>
    </message>
    <message>
        <source>已复制 %1 行 × %2 列（含列名）</source>
        <translation>Copied %1 rows × %2 columns (with column names)</translation>
    </message>
    <message>
        <source>已复制 %1 行 × %2 列</source>
        <translation>Copied %1 rows × %2 columns</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>复制（含列名）</source>
        <translation>Copy with Column Names</translation>
    </message>
</context>
<context>
    <name>ImportCommands</name>
    <message>
        <source>%1 / %2（%3%）</source>
        <translation>%1 / %2 (%3%)</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>CSV 文件…</source>
        <translation>CSV File…</translation>
    </message>
    <message>
        <source>SQL 文件…</source>
        <translation>SQL File…</translation>
    </message>
    <message>
        <source>导入 CSV 文件</source>
        <translation>Import CSV File</translation>
    </message>
    <message>
        <source>导入 %1</source>
        <translation>Importing %1</translation>
    </message>
    <message>
        <source>导入 SQL 文件</source>
        <translation>Import SQL File</translation>
    </message>
    <message>
        <source>执行 %1</source>
        <translation>Running %1</translation>
    </message>
    <message>
        <source>已读取 %1，已导入 %2 行</source>
        <translation>Read %1, imported %2 rows</translation>
    </message>
    <message>
        <source>已读取 %1，已执行 %2 条语句</source>
        <translation>Read %1, ran %2 statements</translation>
    </message>
    <message numerus="yes">
        <source>已导入 %1 行到表 %2</source>
        <translation>
            <numerusform>Imported %1 row into table %2</numerusform>
            <numerusform>Imported %1 rows into table %2</numerusform>
        </translation>
    </message>
    <message>
        <source>导入已停止，没有导入任何行</source>
        <translation>The import was stopped; no row was imported</translation>
    </message>
    <message>
        <source>导入失败，没有导入任何行：%1</source>
        <translation>The import failed and no row was imported: %1</translation>
    </message>
    <message>
        <source>已执行 %1 条语句（%2）</source>
        <translation>Ran %1 statements (%2)</translation>
    </message>
    <message>
        <source>执行已停止，文件的语句全部撤销</source>
        <translation>Stopped; every statement of the file was undone</translation>
    </message>
    <message>
        <source>执行失败，文件的语句全部撤销：%1</source>
        <translation>Failed; every statement of the file was undone: %1</translation>
    </message>
    <message>
        <source>导入 %1 行（%2）</source>
        <translation>Import of %1 rows (%2)</translation>
    </message>
</context>
<context>
    <name>ImportDialog</name>
    <message>
        <source>导入 CSV 文件 %1</source>
        <translation>Import CSV File %1</translation>
    </message>
    <message>
        <source>第一行是列名</source>
        <translation>The first line holds the column names</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>逗号</source>
        <translation>Comma</translation>
    </message>
    <message>
        <source>分号</source>
        <translation>Semicolon</translation>
    </message>
    <message>
        <source>制表符</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>竖线</source>
        <translation>Vertical bar</translation>
    </message>
    <message>
        <source>双引号 &quot;</source>
        <translation>Double quote &quot;</translation>
    </message>
    <message>
        <source>单引号 &apos;</source>
        <translation>Single quote &apos;</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>空字段作为 NULL</source>
        <translation>Empty fields as NULL</translation>
    </message>
    <message>
        <source>列名</source>
        <translation>Column</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>表名：</source>
        <translation>Table:</translation>
    </message>
    <message>
        <source>分隔符：</source>
        <translation>Separator:</translation>
    </message>
    <message>
        <source>引号：</source>
        <translation>Quote:</translation>
    </message>
    <message>
        <source>编码：</source>
        <translation>Encoding:</translation>
    </message>
    <message>
        <source>请输入表名</source>
        <translation>Enter the table name</translation>
    </message>
    <message>
        <source>数据将追加到已有的表 %1</source>
        <translation>The rows will be added to the existing table %1</translation>
    </message>
    <message>
        <source>将新建表 %1</source>
        <translation>The table %1 will be created</translation>
    </message>
    <message>
        <source>文件中没有可导入的列</source>
        <translation>The file has no columns to import</translation>
    </message>
    <message>
        <source>列名不能为空</source>
        <translation>A column name must not be empty</translation>
    </message>
    <message>
        <source>列 %1 的类型 %2 无效</source>
        <translation>The type %2 of column %1 is not valid</translation>
    </message>
    <message>
        <source>列名 %1 重复</source>
        <translation>The column name %1 is used twice</translation>
    </message>
    <message>
        <source>文件开头的字节顺序标记表明它是 %1 编码，按 %1 读取</source>
        <translation>The byte order mark at the start of the file says it is %1; it is read as %1</translation>
    </message>
    <message>
        <source>预览只读取了文件开头的 %1</source>
        <translation>The preview reads only the first %1 of the file</translation>
    </message>
</context>
<context>
    <name>KeyChange</name>
    <message>
        <source>%1 失败：%2</source>
        <translation>%1 failed: %2</translation>
    </message>
    <message>
        <source>该数据库文件位于只读的文件系统上，密码未修改!</source>
        <translation>The database file is on a read-only file system; the password was not changed!</translation>
    </message>
    <message>
        <source>没有写入该数据库文件的权限，密码未修改!</source>
        <translation>No permission to write the database file; the password was not changed!</translation>
    </message>
    <message>
        <source>没有在该数据库文件所在的文件夹中创建文件的权限，密码未修改!</source>
        <translation>No permission to create files in the folder of the database file; the password was not changed!</translation>
    </message>
    <message>
        <source>无法让副本保持预写日志（WAL）模式，密码未修改!</source>
        <translation>The copy could not keep the write-ahead log (WAL) mode; the password was not changed!</translation>
    </message>
    <message>
        <source>副本中有 %1 个表、索引、视图和触发器，原数据库中有 %2 个，两者不一致，密码未修改!</source>
        <translation>The copy has %1 tables, indexes, views and triggers and the original database %2; as they differ, the password was not changed!</translation>
    </message>
    <message>
        <source>数据库文件旁有日志文件 %1，该数据库可能正被其他程序使用，密码未修改!</source>
        <translation>The journal file %1 lies beside the database file: another program may be using the database; the password was not changed!</translation>
    </message>
    <message>
        <source>该数据库没有密码，无法修改加密设置!</source>
        <translation>This database has no password; it has no encryption settings to change!</translation>
    </message>
</context>
<context>
    <name>LanguageMenu</name>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>下次启动程序时，界面语言将改为：%1。</source>
        <translation>The interface language will be %1 from the next start.</translation>
    </message>
</context>
<context>
    <name>LockWait</name>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>不再等待其他程序释放数据库</source>
        <translation>Stop waiting for the other program to release the database</translation>
    </message>
    <message>
        <source>数据库正被其他程序使用，正在等待…</source>
        <translation>Another program is using the database; waiting…</translation>
    </message>
</context>
<context>
    <name>LongOperation</name>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止正在进行的操作</source>
        <translation>Stop the operation under way</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1：正在停止…</source>
        <translation>%1: stopping…</translation>
    </message>
    <message>
        <source>已写入 %1 / %2</source>
        <translation>Written %1 / %2</translation>
    </message>
</context>
<context>
    <name>PasteCommand</name>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>已粘贴 %1 / %2 行</source>
        <translation>Pasted %1 of %2 rows</translation>
    </message>
    <message>
        <source>已粘贴 %1 行 × %2 列</source>
        <translation>Pasted %1 rows × %2 columns</translation>
    </message>
    <message>
        <source>，其中新增 %1 行</source>
        <translation>, %1 rows of them new</translation>
    </message>
    <message>
        <source>；超出最后一列的 %1 列未粘贴</source>
        <translation>; %1 columns past the last one were not pasted</translation>
    </message>
    <message>
        <source>粘贴已停止，未写入任何内容</source>
        <translation>The paste was stopped; nothing was written</translation>
    </message>
</context>
<context>
    <name>PlotDock</name>
    <message>
        <source>图表</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>折线图</source>
        <translation>Line chart</translation>
    </message>
    <message>
        <source>散点图</source>
        <translation>Scatter chart</translation>
    </message>
    <message>
        <source>柱状图</source>
        <translation>Bar chart</translation>
    </message>
    <message>
        <source>最多绘制的点数；行数更多时均匀抽样</source>
        <translation>The most points drawn; more rows are sampled evenly</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>X 轴</source>
        <translation>X axis</translation>
    </message>
    <message>
        <source>最多点数</source>
        <translation>Most points</translation>
    </message>
    <message>
        <source>Y 轴（可选多列）</source>
        <translation>Y axis (one or more columns)</translation>
    </message>
    <message>
        <source>重新绘制</source>
        <translation>Redraw</translation>
    </message>
    <message>
        <source>保存图片…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>读取已停止</source>
        <translation>Reading stopped</translation>
    </message>
    <message>
        <source>行号</source>
        <translation>Row number</translation>
    </message>
    <message>
        <source>查询仍在执行，结束后绘制</source>
        <translation>The query is still running; drawn when it ends</translation>
    </message>
    <message>
        <source>读取被中断：本程序要写入数据库；点“重新绘制”再读</source>
        <translation>Reading interrupted: the program has to write to the database; click “Redraw” to read again</translation>
    </message>
    <message>
        <source>没有可绘制的表或查询结果</source>
        <translation>No table or query result to draw</translation>
    </message>
    <message>
        <source>请在 Y 轴中选择至少一列</source>
        <translation>Choose at least one column for the Y axis</translation>
    </message>
    <message>
        <source>正在统计行数…</source>
        <translation>Counting the rows…</translation>
    </message>
    <message>
        <source>正在读取… 已读取 %1 / %2 行</source>
        <translation>Reading… %1 of %2 rows read</translation>
    </message>
    <message>
        <source>共 %1 行，均匀抽取 %2 行绘制（每 %3 行取 1 行）</source>
        <translation>%1 rows; %2 rows drawn, sampled evenly (one row in %3)</translation>
    </message>
    <message numerus="yes">
        <source>共 %1 行，全部绘制</source>
        <translation>
            <numerusform>%1 row, all drawn</numerusform>
            <numerusform>%1 rows, all drawn</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>；%1 个值为 NULL 或不是数字，未绘制</source>
        <translation>
            <numerusform>; %1 value is NULL or not a number and is not drawn</numerusform>
            <numerusform>; %1 values are NULL or not numbers and are not drawn</numerusform>
        </translation>
    </message>
    <message>
        <source>查询结果</source>
        <translation>Query result</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>PNG 图片(*.png)|*.png|SVG 图片(*.svg)|*.svg</source>
        <translation>PNG pictures(*.png)|*.png|SVG pictures(*.svg)|*.svg</translation>
    </message>
    <message>
        <source>无法生成图片</source>
        <translation>Could not make the picture</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Could not write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>Prompts</name>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>放弃</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Go Back</translation>
    </message>
</context>
<context>
    <name>Query</name>
    <message>
        <source>no query specified</source>
        <translation>no query specified</translation>
    </message>
</context>
<context>
    <name>QueryLogModel</name>
    <message>
        <source>第 %1 行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 — 影响 %2 行，%3 毫秒</source>
        <translation>
            <numerusform>%1 — %2 row affected, %3 ms</numerusform>
            <numerusform>%1 — %2 rows affected, %3 ms</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QueryParameters</name>
    <message>
        <source>没有填写整数值</source>
        <translation>no integer given</translation>
    </message>
    <message>
        <source>不是整数</source>
        <translation>not an integer</translation>
    </message>
    <message>
        <source>没有填写实数值</source>
        <translation>no real number given</translation>
    </message>
    <message>
        <source>不是实数</source>
        <translation>not a real number</translation>
    </message>
    <message>
        <source>十六进制数字只能是 0-9 和 A-F</source>
        <translation>hexadecimal digits are 0-9 and A-F only</translation>
    </message>
    <message>
        <source>十六进制数字的个数应为偶数</source>
        <translation>the number of hexadecimal digits must be even</translation>
    </message>
</context>
<context>
    <name>QueryParametersDialog</name>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>整数</source>
        <translation>Integer</translation>
    </message>
    <message>
        <source>实数</source>
        <translation>Real</translation>
    </message>
    <message>
        <source>十六进制 blob</source>
        <translation>Hex blob</translation>
    </message>
    <message>
        <source>语句的参数</source>
        <translation>Parameters of the statement</translation>
    </message>
    <message>
        <source>语句中有参数。填写它们的值（按类型绑定，不会拼进语句）：</source>
        <translation>The statement has parameters. Fill in their values (bound by type, never put into the text):</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>参数 %1：%2</source>
        <translation>Parameter %1: %2</translation>
    </message>
</context>
<context>
    <name>QueryTab</name>
    <message>
        <source>（第 %1 行开始的事务已回滚，此前已提交的更改保留）</source>
        <translation> (the transaction begun at line %1 was rolled back; changes committed before it are kept)</translation>
    </message>
    <message>
        <source>（第 %1 行开始的事务已回滚，没有保留任何更改）</source>
        <translation> (the transaction begun at line %1 was rolled back; no change was kept)</translation>
    </message>
    <message>
        <source>（没有保留任何更改）</source>
        <translation> (no change was kept)</translation>
    </message>
    <message>
        <source>错误：%1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>执行 (F5, Ctrl+Enter)</source>
        <translation>Run (F5, Ctrl+Enter)</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止正在执行的语句 (Esc)</source>
        <translation>Stop the running statement (Esc)</translation>
    </message>
    <message>
        <source>执行全部</source>
        <translation>Run All</translation>
    </message>
    <message>
        <source>执行全部语句 (Shift+F5, Ctrl+Shift+Enter)</source>
        <translation>Run every statement (Shift+F5, Ctrl+Shift+Enter)</translation>
    </message>
    <message>
        <source>执行选中</source>
        <translation>Run Selected</translation>
    </message>
    <message>
        <source>执行选中的语句 (Ctrl+E)</source>
        <translation>Run the selected statements (Ctrl+E)</translation>
    </message>
    <message>
        <source>计划</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>当前语句的查询计划，不执行它 (Ctrl+L)</source>
        <translation>The query plan of the current statement, without running it (Ctrl+L)</translation>
    </message>
    <message numerus="yes">
        <source>已读取 %1 行</source>
        <translation>
            <numerusform>%1 row read</numerusform>
            <numerusform>%1 rows read</numerusform>
        </translation>
    </message>
    <message>
        <source>正在执行… %1</source>
        <translation>Running… %1</translation>
    </message>
    <message>
        <source>已用时 %1 秒</source>
        <translation>%1 s so far</translation>
    </message>
    <message numerus="yes">
        <source>返回 %1 行</source>
        <translation>
            <numerusform>%1 row returned</numerusform>
            <numerusform>%1 rows returned</numerusform>
        </translation>
    </message>
    <message>
        <source>未更改任何数据</source>
        <translation>no data changed</translation>
    </message>
    <message>
        <source>已停止：%1，用时 %2 毫秒</source>
        <translation>Stopped: %1, in %2 ms</translation>
    </message>
    <message numerus="yes">
        <source>返回 %1 行，用时 %2 毫秒</source>
        <translation>
            <numerusform>%1 row returned in %2 ms</numerusform>
            <numerusform>%1 rows returned in %2 ms</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>影响 %1 行，用时 %2 毫秒</source>
        <translation>
            <numerusform>%1 row affected in %2 ms</numerusform>
            <numerusform>%1 rows affected in %2 ms</numerusform>
        </translation>
    </message>
    <message>
        <source>（之前的语句已生效）</source>
        <translation> (the statements before it took effect)</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>搜索历史</source>
        <translation>Search the history</translation>
    </message>
    <message>
        <source>历史</source>
        <translation>History</translation>
    </message>
    <message>
        <source>打开 SQL 文件…</source>
        <translation>Open SQL File…</translation>
    </message>
    <message>
        <source>保存 SQL 文件…</source>
        <translation>Save SQL File…</translation>
    </message>
    <message>
        <source>已停止：数据库已关闭</source>
        <translation>Stopped: the database was closed</translation>
    </message>
    <message>
        <source>危险的语句</source>
        <translation>Dangerous Statement</translation>
    </message>
    <message>
        <source>

确定要执行吗？选“取消”则什么也不执行。</source>
        <translation>

Run it? Cancel runs nothing.</translation>
    </message>
    <message>
        <source>没有选中的文本</source>
        <translation>No text is selected</translation>
    </message>
    <message>
        <source>no query specified</source>
        <translation>no query specified</translation>
    </message>
    <message>
        <source>错误：no query specified</source>
        <translation>Error: no query specified</translation>
    </message>
    <message>
        <source>已取消：没有执行任何语句</source>
        <translation>Cancelled: no statement was run</translation>
    </message>
    <message>
        <source>脚本自己控制事务（%1），按原文逐条执行</source>
        <translation>The script controls its own transactions (%1): its statements run one by one as written</translation>
    </message>
    <message>
        <source>脚本含不能在事务中执行的语句（%1），逐条执行，每条执行后即生效</source>
        <translation>The script holds a statement that cannot run in a transaction (%1): its statements run one by one, each taking effect as it runs</translation>
    </message>
    <message numerus="yes">
        <source>%1 条语句在一个事务中执行</source>
        <translation>
            <numerusform>%1 statement run in one transaction</numerusform>
            <numerusform>%1 statements run in one transaction</numerusform>
        </translation>
    </message>
    <message>
        <source>正在执行…</source>
        <translation>Running…</translation>
    </message>
    <message>
        <source>执行查询</source>
        <translation>Running the query</translation>
    </message>
    <message>
        <source>执行脚本</source>
        <translation>Running the script</translation>
    </message>
    <message>
        <source>%1 — 错误：%2</source>
        <translation>%1 — error: %2</translation>
    </message>
    <message>
        <source>%1 — 已停止</source>
        <translation>%1 — stopped</translation>
    </message>
    <message>
        <source>已执行 %1 / %2 条语句</source>
        <translation>Ran %1 / %2 statements</translation>
    </message>
    <message numerus="yes">
        <source>%1 — 返回 %2 行，%3 毫秒，已停止</source>
        <translation>
            <numerusform>%1 — %2 row returned, %3 ms, stopped</numerusform>
            <numerusform>%1 — %2 rows returned, %3 ms, stopped</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 — 返回 %2 行，%3 毫秒</source>
        <translation>
            <numerusform>%1 — %2 row returned, %3 ms</numerusform>
            <numerusform>%1 — %2 rows returned, %3 ms</numerusform>
        </translation>
    </message>
    <message>
        <source>提交失败：%1</source>
        <translation>The commit failed: %1</translation>
    </message>
    <message>
        <source>错误：提交失败：%1（脚本已回滚）</source>
        <translation>Error: the commit failed: %1 (the script was rolled back)</translation>
    </message>
    <message>
        <source>脚本结束时仍有未结束的事务，已回滚</source>
        <translation>The script ended with a transaction still open; it was rolled back</translation>
    </message>
    <message>
        <source>回滚失败：%1</source>
        <translation>The rollback failed: %1</translation>
    </message>
    <message>
        <source>（脚本已回滚）</source>
        <translation> (the script was rolled back)</translation>
    </message>
    <message>
        <source>错误：第 %1 行：%2%3</source>
        <translation>Error: line %1: %2%3</translation>
    </message>
    <message numerus="yes">
        <source>已停止：执行了 %1 条语句，用时 %2 毫秒%3</source>
        <translation>
            <numerusform>Stopped: %1 statement ran in %2 ms%3</numerusform>
            <numerusform>Stopped: %1 statements ran in %2 ms%3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>执行了 %1 条语句，用时 %2 毫秒</source>
        <translation>
            <numerusform>%1 statement ran in %2 ms</numerusform>
            <numerusform>%1 statements ran in %2 ms</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>；第 %1 行的查询返回 %2 行</source>
        <translation>
            <numerusform>; the query of line %1 returned %2 row</numerusform>
            <numerusform>; the query of line %1 returned %2 rows</numerusform>
        </translation>
    </message>
    <message>
        <source>查询计划（不执行）%1</source>
        <translation>Query plan (not run) %1</translation>
    </message>
    <message>
        <source>（没有查询计划）</source>
        <translation>(no query plan)</translation>
    </message>
    <message>
        <source>打开 SQL 文件</source>
        <translation>Open SQL File</translation>
    </message>
    <message>
        <source>无法打开文件 %1：%2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
    <message>
        <source>已打开 %1（不是 UTF-8，已按 GBK 编码读取）</source>
        <translation>Opened %1 (not UTF-8: read as GBK)</translation>
    </message>
    <message>
        <source>已打开 %1</source>
        <translation>Opened %1</translation>
    </message>
    <message>
        <source>保存 SQL 文件</source>
        <translation>Save SQL File</translation>
    </message>
    <message>
        <source>SQL 文件(*.sql)|*.sql</source>
        <translation>SQL files(*.sql)|*.sql</translation>
    </message>
    <message>
        <source>无法保存文件 %1：%2</source>
        <translation>Cannot save the file %1: %2</translation>
    </message>
    <message>
        <source>已保存 %1（UTF-8）</source>
        <translation>Saved %1 (UTF-8)</translation>
    </message>
    <message>
        <source>选择一条历史，这里显示它的全部文本；双击它放入编辑器</source>
        <translation>Choose an entry to see its whole text here; double-click it to put it into the editor</translation>
    </message>
    <message>
        <source>查询 1</source>
        <translation>Query 1</translation>
    </message>
    <message>
        <source>新建查询</source>
        <translation>New query</translation>
    </message>
    <message>
        <source>关闭查询</source>
        <translation>Close query</translation>
    </message>
    <message>
        <source>查询 %1</source>
        <translation>Query %1</translation>
    </message>
    <message>
        <source>“%1”的文本没有保存到文件，关闭后就没有了。仍要关闭吗？</source>
        <translation>The text of “%1” is not saved to a file and goes with the tab. Close it all the same?</translation>
    </message>
    <message>
        <source>加密的数据库：查询标签页只保留到程序退出，不写入磁盘</source>
        <translation>Encrypted database: the query tabs are kept until the program ends, never written to disk</translation>
    </message>
    <message>
        <source>另一条语句正在执行：等它结束，或按“停止”</source>
        <translation>Another statement is running: wait for it to end, or press “Stop”</translation>
    </message>
    <message>
        <source>新建查询 (Ctrl+T)</source>
        <translation>New query (Ctrl+T)</translation>
    </message>
    <message>
        <source>当前数据库已加密：它的历史只保留在内存中</source>
        <translation>The open database is encrypted: its history is kept in memory only</translation>
    </message>
    <message>
        <source>在加密数据库上运行的文本不写入磁盘，程序关闭后不再保留</source>
        <translation>Texts run on an encrypted database are not written to the disk and are gone when the program closes</translation>
    </message>
    <message>
        <source>保存加密数据库的历史</source>
        <translation>Keep the history of encrypted databases</translation>
    </message>
    <message>
        <source>以明文写入历史文件</source>
        <translation>Written to the history file in the clear</translation>
    </message>
</context>
<context>
    <name>ResultExport</name>
    <message>
        <source>查询结果已改变</source>
        <translation>The query result has changed</translation>
    </message>
</context>
<context>
    <name>ResultSet</name>
    <message>
        <source>读取的行有 %1 列，而不是 %2 列：表的结构已改变，请重新读取</source>
        <translation>The row read has %1 columns instead of %2: the table has changed; read it again</translation>
    </message>
</context>
<context>
    <name>RowFilters</name>
    <message>
        <source>比较“%1”缺少要比较的值</source>
        <translation>The comparison “%1” lacks the value to compare with</translation>
    </message>
    <message>
        <source>NULL 只能用 = 或 &lt;&gt; 比较</source>
        <translation>NULL compares only with = or &lt;&gt;</translation>
    </message>
</context>
<context>
    <name>RowSelection</name>
    <message>
        <source>表 %1 的行没有可用的行号，无法排序或筛选</source>
        <translation>The rows of table %1 have no usable row id, so they cannot be ordered or filtered</translation>
    </message>
</context>
<context>
    <name>RowSource</name>
    <message>
        <source>行号 %1 超出了范围（共 %2 行），未读取任何内容</source>
        <translation>Row %1 is out of range (of %2 rows); nothing was read</translation>
    </message>
    <message>
        <source>读取的行有 %1 列，而不是 %2 列：表的结构已改变，请重新读取</source>
        <translation>The row read has %1 columns instead of %2: the table has changed; read it again</translation>
    </message>
</context>
<context>
    <name>RowWriter</name>
    <message>
        <source>该操作会修改 %1 行而不是一行，已撤销，未写入任何内容!</source>
        <translation>The change would touch %1 rows instead of one; it was undone and nothing was written!</translation>
    </message>
    <message>
        <source>已停止写入，行未改变</source>
        <translation>Writing stopped; the row is unchanged</translation>
    </message>
</context>
<context>
    <name>SchemaCompare</name>
    <message>
        <source>列 %1 改名为 %2</source>
        <translation>column %1 renamed to %2</translation>
    </message>
    <message>
        <source>新增列 %1</source>
        <translation>column %1 added</translation>
    </message>
    <message>
        <source>新增列 %1（%2）</source>
        <translation>column %1 added (%2)</translation>
    </message>
    <message>
        <source>删除列 %1</source>
        <translation>column %1 removed</translation>
    </message>
    <message>
        <source>定义不同</source>
        <translation>the definitions differ</translation>
    </message>
    <message>
        <source>列 %1 的类型由 %2 改为 %3</source>
        <translation>column %1 retyped from %2 to %3</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>列 %1 的约束由「%2」改为「%3」</source>
        <translation>constraints of column %1 changed from “%2” to “%3”</translation>
    </message>
    <message>
        <source>列的顺序不同</source>
        <translation>the columns are in another order</translation>
    </message>
    <message>
        <source>表的约束由「%1」改为「%2」</source>
        <translation>table constraints changed from “%1” to “%2”</translation>
    </message>
    <message>
        <source>表的选项由「%1」改为「%2」</source>
        <translation>table options changed from “%1” to “%2”</translation>
    </message>
    <message>
        <source>定义的文字不同</source>
        <translation>the texts of the definitions differ</translation>
    </message>
    <message>
        <source>两个文件中的表没有共同的列</source>
        <translation>the table has no column in common in the two files</translation>
    </message>
    <message>
        <source>两个文件的文本编码不同（%1 与 %2），不能按文本的顺序比较</source>
        <translation>the two files store text in different encodings (%1 and %2), so text cannot be read in the same order</translation>
    </message>
    <message>
        <source>不比较：%1</source>
        <translation>Not compared: %1</translation>
    </message>
    <message>
        <source>只在第二个文件中</source>
        <translation>Only in the second file</translation>
    </message>
    <message>
        <source>只在第一个文件中</source>
        <translation>Only in the first file</translation>
    </message>
    <message>
        <source>按主键 %1 匹配</source>
        <translation>Matched by primary key %1</translation>
    </message>
    <message>
        <source>按 rowid 匹配（两个文件的文本编码不同）</source>
        <translation>Matched by rowid (the two files store text in different encodings)</translation>
    </message>
    <message>
        <source>按 rowid 匹配（两个文件的主键不同，或主键中可能有 NULL）</source>
        <translation>Matched by rowid (the primary keys differ, or a key holds NULL)</translation>
    </message>
    <message>
        <source>无主键：行按全部的值作为多重集合比较（相同的行出现几次算几行，没有“不同”的行）</source>
        <translation>No primary key: rows compared by all their values, as multisets (a row counts as often as it occurs; no row is “changed”)</translation>
    </message>
</context>
<context>
    <name>SchemaObjects</name>
    <message>
        <source>表</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>视图</source>
        <translation>View</translation>
    </message>
    <message>
        <source>索引</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>触发器</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>表 %1（外键）</source>
        <translation>table %1 (foreign key)</translation>
    </message>
    <message>
        <source>视图 %1</source>
        <translation>view %1</translation>
    </message>
    <message>
        <source>&lt;表达式&gt;</source>
        <translation>&lt;expression&gt;</translation>
    </message>
    <message>
        <source>（主键）</source>
        <translation> (primary key)</translation>
    </message>
    <message>
        <source>（约束）</source>
        <translation> (constraint)</translation>
    </message>
</context>
<context>
    <name>SchemaTab</name>
    <message>
        <source>新建索引</source>
        <translation>New Index</translation>
    </message>
    <message>
        <source>（可选）例如 price &gt; 0</source>
        <translation>(optional) for example price &gt; 0</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>表：</source>
        <translation>Table:</translation>
    </message>
    <message>
        <source>列</source>
        <translation>Column</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>WHERE：</source>
        <translation>WHERE:</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>表</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>新建索引…</source>
        <translation>New Index…</translation>
    </message>
    <message>
        <source>新建视图…</source>
        <translation>New View…</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>重命名表…</source>
        <translation>Rename Table…</translation>
    </message>
    <message>
        <source>浏览数据</source>
        <translation>Browse Data</translation>
    </message>
    <message>
        <source>-- 由约束自动创建的索引</source>
        <translation>-- an index made by a constraint</translation>
    </message>
    <message>
        <source>请输入索引的名称</source>
        <translation>Enter the name of the index</translation>
    </message>
    <message>
        <source>请至少选择一列</source>
        <translation>Choose at least one column</translation>
    </message>
    <message>
        <source>新建视图</source>
        <translation>New View</translation>
    </message>
    <message>
        <source>请输入视图的名称</source>
        <translation>Enter the name of the view</translation>
    </message>
    <message>
        <source>SELECT 语句有误：%1</source>
        <translation>The SELECT statement is wrong: %1</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>无法删除%1：%2 依赖于它</source>
        <translation>Cannot delete %1: %2 depends on it</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>确定要删除%1 吗？</source>
        <translation>Delete %1?</translation>
    </message>
    <message>
        <source>重命名表</source>
        <translation>Rename Table</translation>
    </message>
    <message>
        <source>新名称：</source>
        <translation>New name:</translation>
    </message>
</context>
<context>
    <name>SqlFileJob</name>
    <message>
        <source>无法打开文件 %1：%2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
    <message>
        <source>读取文件时出错：%1</source>
        <translation>Error while reading the file: %1</translation>
    </message>
    <message>
        <source>第 %1 行的语句出错：%2
%3</source>
        <translation>The statement of line %1 failed: %2
%3</translation>
    </message>
    <message>
        <source>导入在一个事务中进行，不能执行文件中的 ROLLBACK</source>
        <translation>The import runs in one transaction: the file cannot run ROLLBACK</translation>
    </message>
</context>
<context>
    <name>SqliteLibrary</name>
    <message>
        <source>Could not load SQLite library</source>
        <translation>Could not load SQLite library</translation>
    </message>
</context>
<context>
    <name>SqliteMessage</name>
    <message>
        <source>违反唯一约束：已有相同的值</source>
        <translation>Unique constraint violated: the same value exists already</translation>
    </message>
    <message>
        <source>违反主键约束：已有相同的主键</source>
        <translation>Primary key violated: the same key exists already</translation>
    </message>
    <message>
        <source>违反非空约束：该列不能为 NULL</source>
        <translation>Not-null constraint violated: the column cannot be NULL</translation>
    </message>
    <message>
        <source>违反 CHECK 约束</source>
        <translation>CHECK constraint violated</translation>
    </message>
    <message>
        <source>违反外键约束</source>
        <translation>Foreign key constraint violated</translation>
    </message>
    <message>
        <source>触发器拒绝了这次修改</source>
        <translation>A trigger refused the change</translation>
    </message>
    <message>
        <source>值的类型不符合 STRICT 表的列类型</source>
        <translation>The value does not fit the column type of the STRICT table</translation>
    </message>
    <message>
        <source>违反约束</source>
        <translation>Constraint violated</translation>
    </message>
    <message>
        <source>SQL 语法错误：在“%1”附近</source>
        <translation>SQL syntax error near “%1”</translation>
    </message>
    <message>
        <source>SQL 语句不完整</source>
        <translation>The SQL statement is incomplete</translation>
    </message>
    <message>
        <source>没有名为 %1 的表</source>
        <translation>There is no table named %1</translation>
    </message>
    <message>
        <source>没有名为 %1 的列</source>
        <translation>There is no column named %1</translation>
    </message>
    <message>
        <source>数据库正被其他程序使用，已被锁定</source>
        <translation>The database is locked by another program</translation>
    </message>
    <message>
        <source>密码错误，或者该文件不是数据库</source>
        <translation>Wrong password, or the file is not a database</translation>
    </message>
    <message>
        <source>磁盘已满，无法写入</source>
        <translation>The disk is full</translation>
    </message>
    <message>
        <source>数据库是只读的，不能修改</source>
        <translation>The database is read-only and cannot be changed</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>StatementKind</name>
    <message>
        <source>PRAGMA writable_schema 让语句可以直接改写数据库的架构表 sqlite_master：改错一处，这个数据库文件就可能再也打不开。</source>
        <translation>PRAGMA writable_schema lets statements write the schema table sqlite_master directly: one mistake there, and the database file may never open again.</translation>
    </message>
    <message>
        <source>这条语句直接改写数据库的架构表 sqlite_master：改错一处，这个数据库文件就可能再也打不开。</source>
        <translation>This statement writes the schema table sqlite_master directly: one mistake there, and the database file may never open again.</translation>
    </message>
</context>
<context>
    <name>TAddFieldForm</name>
    <message>
        <source>添加字段</source>
        <translation>Add Field</translation>
    </message>
    <message>
        <source>字段名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>字段类别</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>默认值</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>主键</source>
        <translation>Primary key</translation>
    </message>
    <message>
        <source>Not NULL</source>
        <translation>Not NULL</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Filed is Null!</source>
        <translation>The field name is empty!</translation>
    </message>
    <message>
        <source>Type is Null!</source>
        <translation>The type is empty!</translation>
    </message>
    <message>
        <source>长度对话框不可用</source>
        <translation>The length dialog is not available</translation>
    </message>
</context>
<context>
    <name>TAddTableForm</name>
    <message>
        <source>添加新表</source>
        <translation>Add New Table</translation>
    </message>
    <message>
        <source>新建表名：</source>
        <translation>New table name:</translation>
    </message>
    <message>
        <source>字段信息</source>
        <translation>Fields</translation>
    </message>
    <message>
        <source>添加字段</source>
        <translation>Add Field</translation>
    </message>
    <message>
        <source>修改字段</source>
        <translation>Modify Field</translation>
    </message>
    <message>
        <source>创建表</source>
        <translation>Create Table</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>字段对话框不可用</source>
        <translation>The field dialog is not available</translation>
    </message>
    <message>
        <source>该字段名已存在!</source>
        <translation>This field name exists already!</translation>
    </message>
</context>
<context>
    <name>TMainF</name>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>打开数据库</source>
        <translation>Open Database</translation>
    </message>
    <message>
        <source>表</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>新建表</source>
        <translation>New Table</translation>
    </message>
    <message>
        <source>删除表</source>
        <translation>Delete Table</translation>
    </message>
    <message>
        <source>管理</source>
        <translation>Manage</translation>
    </message>
    <message>
        <source>加密</source>
        <translation>Encrypt</translation>
    </message>
    <message>
        <source>解密</source>
        <translation>Decrypt</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change Password</translation>
    </message>
    <message>
        <source>添加表</source>
        <translation>Add Table</translation>
    </message>
    <message>
        <source>关闭数据库</source>
        <translation>Close Database</translation>
    </message>
    <message>
        <source>上次对该数据库的加密、解密或修改密码没有完成，已经撤销：数据库保留原来的内容和密码，留下的临时副本已删除。</source>
        <translation>The last encryption, decryption or password change of this database did not finish and was undone: the database keeps its former content and password, and the temporary copy left behind was deleted.</translation>
    </message>
    <message>
        <source>Sqlite File(*.sqb)|*.sqb|Sqlite File(*.db3)|*.db3|SQLite 数据库 (*.db *.sqlite *.sqlite3 *.db3 *.sqb)|*.db;*.sqlite;*.sqlite3;*.db3;*.sqb|所有文件 (*)|*</source>
        <translation>Sqlite File(*.sqb)|*.sqb|Sqlite File(*.db3)|*.db3|SQLite databases (*.db *.sqlite *.sqlite3 *.db3 *.sqb)|*.db;*.sqlite;*.sqlite3;*.db3;*.sqb|All files (*)|*</translation>
    </message>
    <message>
        <source>正在写入值</source>
        <translation>Writing the value</translation>
    </message>
    <message>
        <source>表结构</source>
        <translation>Structure</translation>
    </message>
    <message>
        <source>表数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>值面板</source>
        <translation>Value Panel</translation>
    </message>
    <message>
        <source>视图</source>
        <translation>View</translation>
    </message>
    <message>
        <source>表名：</source>
        <translation>Table name:</translation>
    </message>
    <message>
        <source>字段信息</source>
        <translation>Fields</translation>
    </message>
    <message>
        <source>添加字段</source>
        <translation>Add Field</translation>
    </message>
    <message>
        <source>删除字段</source>
        <translation>Delete Field</translation>
    </message>
    <message>
        <source>修改字段</source>
        <translation>Modify Field</translation>
    </message>
    <message>
        <source>数据信息</source>
        <translation>Rows</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Delete record?</source>
        <translation>Delete record?</translation>
    </message>
    <message>
        <source>%1 是视图：视图的列由它的 SELECT 决定，不能添加、删除或修改字段</source>
        <translation>%1 is a view: its SELECT decides its columns, so fields cannot be added, deleted or modified</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>该数据库存在密码!</source>
        <translation>This database has a password already!</translation>
    </message>
    <message>
        <source>该数据库没有密码，无需解密!</source>
        <translation>This database has no password; there is nothing to decrypt!</translation>
    </message>
    <message>
        <source>请输入原始密码</source>
        <translation>Enter the old password</translation>
    </message>
    <message>
        <source>密码错误!</source>
        <translation>Wrong password!</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>共 %1 行</source>
        <translation>%1 rows</translation>
    </message>
    <message>
        <source>第 %1 行，共 %2 行</source>
        <translation>Row %1 of %2</translation>
    </message>
    <message>
        <source>（仍在读取）</source>
        <translation> (still reading)</translation>
    </message>
    <message>
        <source>正在读取表 %1：已读 %2 行</source>
        <translation>Reading table %1: %2 rows read</translation>
    </message>
    <message>
        <source>正在读取视图 %1：已读 %2 行，读完后按所选的列排序</source>
        <translation>Reading view %1: %2 rows read; ordered by the chosen column once read</translation>
    </message>
    <message>
        <source>正在读取视图 %1：已读 %2 行</source>
        <translation>Reading view %1: %2 rows read</translation>
    </message>
    <message>
        <source>表 %1 的当前行有尚未保存的修改。
保存修改，放弃修改，还是返回该行？</source>
        <translation>The current row of table %1 has changes not saved yet.
Save them, discard them, or go back to the row?</translation>
    </message>
    <message>
        <source>最近打开</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>文件不存在：%1
已从最近打开的列表中移除。</source>
        <translation>The file does not exist: %1
It was removed from the recent files.</translation>
    </message>
    <message>
        <source>架构</source>
        <translation>Schema</translation>
    </message>
    <message>
        <source>索引</source>
        <translation>Indexes</translation>
    </message>
    <message>
        <source>触发器</source>
        <translation>Triggers</translation>
    </message>
    <message>
        <source>外键</source>
        <translation>Foreign keys</translation>
    </message>
    <message>
        <source>被引用</source>
        <translation>Referenced by</translation>
    </message>
    <message>
        <source>Create table %1 sucessful!</source>
        <translation>Table %1 created.</translation>
    </message>
    <message>
        <source>Drop table %1?</source>
        <translation>Drop table %1?</translation>
    </message>
    <message>
        <source>drop table %1 sucessful!</source>
        <translation>Table %1 dropped.</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>比较数据库…</source>
        <translation>Compare Databases…</translation>
    </message>
    <message>
        <source>显示文本</source>
        <translation>Show Text</translation>
    </message>
    <message>
        <source>以加密设置打开…</source>
        <translation>Open with Encryption Settings…</translation>
    </message>
    <message>
        <source>加密设置…</source>
        <translation>Encryption Settings…</translation>
    </message>
    <message>
        <source>数据库已解密</source>
        <translation>The database is decrypted</translation>
    </message>
    <message>
        <source>请再次输入密码</source>
        <translation>Enter the password again</translation>
    </message>
    <message>
        <source>两次输入的密码不一致，密码未修改!</source>
        <translation>The two passwords differ; the password was not changed!</translation>
    </message>
    <message>
        <source>密码为空，数据库没有加密</source>
        <translation>The password is empty; the database was not encrypted</translation>
    </message>
    <message>
        <source>密码已修改（%1）</source>
        <translation>The password is changed (%1)</translation>
    </message>
    <message>
        <source>数据库已加密（%1）</source>
        <translation>The database is encrypted (%1)</translation>
    </message>
    <message>
        <source>该数据库没有密码，无法修改加密设置!</source>
        <translation>This database has no password; it has no encryption settings to change!</translation>
    </message>
    <message>
        <source>加密设置没有改变（%1）</source>
        <translation>The encryption settings are unchanged (%1)</translation>
    </message>
    <message>
        <source>加密设置已修改（%1）</source>
        <translation>The encryption settings are changed (%1)</translation>
    </message>
    <message>
        <source>MainFrm</source>
        <translation>SQLite Workbench</translation>
    </message>
    <message>
        <source>无法用所选的加密设置（%1）或 SQLCipher 4、3、2、1 的默认设置打开该文件：密码错误，或者加密设置与该文件不符，或者该文件不是数据库!</source>
        <translation>The file cannot be opened with the chosen encryption settings (%1) or the defaults of SQLCipher 4, 3, 2 or 1: the password is wrong, or the settings do not fit the file, or it is not a database!</translation>
    </message>
    <message>
        <source>删除选中的 %1 行？</source>
        <translation>Delete the %1 selected records?</translation>
    </message>
    <message>
        <source>新建表（完整）…</source>
        <translation>New Table (Full)…</translation>
    </message>
    <message>
        <source>修改表…</source>
        <translation>Edit Table…</translation>
    </message>
</context>
<context>
    <name>TSetFieldFrm</name>
    <message>
        <source>设置长度</source>
        <translation>Set Length</translation>
    </message>
    <message>
        <source>长度：</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TableColumnsModel</name>
    <message>
        <source>生成列的表达式在这里不能修改</source>
        <translation>A generated column&apos;s expression cannot be changed here</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>主键</source>
        <translation>Primary key</translation>
    </message>
    <message>
        <source>自增</source>
        <translation>Autoincrement</translation>
    </message>
    <message>
        <source>唯一</source>
        <translation>Unique</translation>
    </message>
    <message>
        <source>默认值</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>排序规则</source>
        <translation>Collation</translation>
    </message>
    <message>
        <source>生成列</source>
        <translation>Generated</translation>
    </message>
    <message>
        <source>字段%1</source>
        <translation>column%1</translation>
    </message>
</context>
<context>
    <name>TableDataset</name>
    <message>
        <source>视图 %1 的数据只读：视图的行不能在表数据中修改</source>
        <translation>The data of view %1 is read-only: the rows of a view cannot be changed on the data tab</translation>
    </message>
    <message>
        <source>表 %1 的列占用了 rowid、_rowid_ 和 oid 全部三个行号名称，无法指定单独一行，表数据只读</source>
        <translation>The columns of table %1 take all three row id names (rowid, _rowid_ and oid), so no single row can be named; the data is read-only</translation>
    </message>
    <message>
        <source>当前行有尚未保存的修改，请先保存或放弃</source>
        <translation>The current row has changes not saved yet; save or discard them first</translation>
    </message>
    <message>
        <source>该行在读取后已被其他程序修改，未写入任何内容；表格已重新读取该行!</source>
        <translation>Another program changed the row after it was read; nothing was written, and the grid read the row again!</translation>
    </message>
    <message>
        <source>该行在读取后已被其他程序删除，未写入任何内容；表格已移除该行!</source>
        <translation>Another program deleted the row after it was read; nothing was written, and the grid removed the row!</translation>
    </message>
    <message>
        <source>表的结构在读取后已改变，未写入任何内容；表格已按新的结构重新读取!</source>
        <translation>The structure of the table changed after it was read; nothing was written, and the grid read the table again with its new structure!</translation>
    </message>
    <message>
        <source>排序仍在读取，读完后才能修改数据</source>
        <translation>The order is still being read; the data can be changed once it is read</translation>
    </message>
    <message>
        <source>数据库正忙，请等正在进行的操作结束或停止它</source>
        <translation>The database is busy; wait for the operation under way to end, or stop it</translation>
    </message>
    <message>
        <source>该值有 %1 字节，超过了列 %2 的长度 %3 字节</source>
        <translation>The value has %1 bytes, more than the length of column %2, %3 bytes</translation>
    </message>
    <message>
        <source>修改第 %1 行“%2”列</source>
        <translation>Edit of column “%2” of row %1</translation>
    </message>
    <message>
        <source>修改第 %1 行的 %2 列</source>
        <translation>Edit of %2 columns of row %1</translation>
    </message>
    <message>
        <source>插入第 %1 行</source>
        <translation>Insertion of row %1</translation>
    </message>
    <message>
        <source>删除第 %1 行</source>
        <translation>Deletion of row %1</translation>
    </message>
    <message>
        <source>选中了 %1 行，一次最多删除 %2 行；未删除任何行</source>
        <translation>%1 rows are selected and at most %2 can be deleted at a time; no row was deleted</translation>
    </message>
    <message>
        <source>删除 %1 行</source>
        <translation>Deletion of %1 rows</translation>
    </message>
    <message>
        <source>第 %1 行在读取后已被其他程序修改或删除，未删除任何行；表格已重新读取</source>
        <translation>Another program changed or deleted row %1 after it was read; no row was deleted, and the grid read the table again</translation>
    </message>
    <message>
        <source>列 %1 是生成列：它的值由表达式算出，不能修改</source>
        <translation>Column %1 is a generated column: its value is computed from an expression and cannot be changed</translation>
    </message>
</context>
<context>
    <name>TableDesign</name>
    <message>
        <source>表名不能为空</source>
        <translation>The table name must not be empty</translation>
    </message>
    <message>
        <source>表至少要有一个字段</source>
        <translation>The table needs at least one column</translation>
    </message>
    <message>
        <source>第 %1 个字段没有名称</source>
        <translation>Column %1 has no name</translation>
    </message>
    <message>
        <source>字段名 %1 重复</source>
        <translation>The column name %1 is used twice</translation>
    </message>
    <message>
        <source>只有 INTEGER PRIMARY KEY 的字段可以自增（字段 %1）</source>
        <translation>Only an INTEGER PRIMARY KEY column can be AUTOINCREMENT (column %1)</translation>
    </message>
    <message>
        <source>WITHOUT ROWID 的表不能自增（字段 %1）</source>
        <translation>A table WITHOUT ROWID cannot be AUTOINCREMENT (column %1)</translation>
    </message>
    <message>
        <source>STRICT 表的字段类型只能是 INT、INTEGER、REAL、TEXT、BLOB 或 ANY（字段 %1 的类型是“%2”）</source>
        <translation>The columns of a STRICT table must be INT, INTEGER, REAL, TEXT, BLOB or ANY (column %1 is “%2”)</translation>
    </message>
    <message>
        <source>%1 约束没有字段</source>
        <translation>The %1 constraint has no column</translation>
    </message>
    <message>
        <source>约束用到的字段 %1 不存在</source>
        <translation>A constraint uses the column %1, which the table does not have</translation>
    </message>
    <message>
        <source>CHECK 约束没有表达式</source>
        <translation>A CHECK constraint has no expression</translation>
    </message>
    <message>
        <source>外键没有引用的表</source>
        <translation>A foreign key names no table</translation>
    </message>
    <message>
        <source>外键的字段数（%1）与引用的字段数（%2）不同</source>
        <translation>A foreign key has %1 columns but refers to %2</translation>
    </message>
    <message>
        <source>表只能有一个主键</source>
        <translation>A table can have only one primary key</translation>
    </message>
    <message>
        <source>WITHOUT ROWID 的表必须有主键</source>
        <translation>A table WITHOUT ROWID needs a primary key</translation>
    </message>
</context>
<context>
    <name>TableEditSurvey</name>
    <message>
        <source>字段 %1：%2</source>
        <translation>Column %1: %2</translation>
    </message>
    <message>
        <source>%1：%2 行不满足，第一行：%3</source>
        <translation>%1: %2 rows break it, the first is %3</translation>
    </message>
</context>
<context>
    <name>TableEditor</name>
    <message>
        <source>修改表 %1</source>
        <translation>Edit Table %1</translation>
    </message>
    <message>
        <source>新建表</source>
        <translation>New Table</translation>
    </message>
    <message>
        <source>表名：</source>
        <translation>Table name:</translation>
    </message>
    <message>
        <source>表按主键存放行，没有 rowid</source>
        <translation>The table keeps its rows by their primary key and has no rowid</translation>
    </message>
    <message>
        <source>每个字段只接受它的类型的值</source>
        <translation>Each column takes values of its type only</translation>
    </message>
    <message>
        <source>字段</source>
        <translation>Columns</translation>
    </message>
    <message>
        <source>约束</source>
        <translation>Constraints</translation>
    </message>
    <message>
        <source>将要执行的语句</source>
        <translation>Statements to run</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>添加字段</source>
        <translation>Add Field</translation>
    </message>
    <message>
        <source>删除字段</source>
        <translation>Delete Field</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>添加约束</source>
        <translation>Add Constraint</translation>
    </message>
    <message>
        <source>删除约束</source>
        <translation>Delete Constraint</translation>
    </message>
    <message>
        <source>（可不填）</source>
        <translation>(optional)</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>引用表</source>
        <translation>Parent table</translation>
    </message>
    <message>
        <source>引用字段</source>
        <translation>Parent columns</translation>
    </message>
    <message>
        <source>表没有改变</source>
        <translation>The table is unchanged</translation>
    </message>
    <message>
        <source>将要执行的语句（重建表，保留全部行）</source>
        <translation>Statements to run (the table is rebuilt, every row kept)</translation>
    </message>
    <message>
        <source>将要执行的语句（只需 ALTER TABLE）</source>
        <translation>Statements to run (ALTER TABLE alone)</translation>
    </message>
    <message>
        <source>表的定义有问题：
%1</source>
        <translation>The table&apos;s definition has problems:
%1</translation>
    </message>
</context>
<context>
    <name>TableExport</name>
    <message>
        <source>表 %1 的结构在导出开始后已改变，导出已停止</source>
        <translation>The structure of table %1 changed after the export began; the export was stopped</translation>
    </message>
    <message>
        <source>数据库已关闭</source>
        <translation>The database is closed</translation>
    </message>
</context>
<context>
    <name>TableGridModel</name>
    <message>
        <source>这个值有 %1，超过了单元格编辑框的 %2 个字符；已在值面板中打开</source>
        <translation>This value has %1, more than the %2 characters a cell editor takes; it was opened in the value panel</translation>
    </message>
</context>
<context>
    <name>TablePaste</name>
    <message>
        <source>粘贴的内容有 %1 个单元格，一次最多粘贴 %2 个；未粘贴</source>
        <translation>The pasted text has %1 cells and at most %2 can be pasted at a time; nothing was pasted</translation>
    </message>
    <message>
        <source>粘贴在第 %1 行“%2”列被拒绝：%3；整个粘贴已撤销，未写入任何内容</source>
        <translation>The paste was refused at row %1, column “%2”: %3; the whole paste was undone and nothing was written</translation>
    </message>
    <message>
        <source>粘贴在第 %1 行被拒绝：%2；整个粘贴已撤销，未写入任何内容</source>
        <translation>The paste was refused at row %1: %2; the whole paste was undone and nothing was written</translation>
    </message>
    <message>
        <source>粘贴 %1 行 × %2 列</source>
        <translation>Paste of %1 rows × %2 columns</translation>
    </message>
</context>
<context>
    <name>TableRebuildJob</name>
    <message>
        <source>表 %1 的定义已被修改（也许是其他程序），请重新打开修改表</source>
        <translation>The definition of table %1 has changed (perhaps by another program); open the table editor again</translation>
    </message>
</context>
<context>
    <name>TypeChange</name>
    <message>
        <source>rowid %1 的 %2</source>
        <translation>%2 of rowid %1</translation>
    </message>
    <message>
        <source>%1 将变为 %2</source>
        <translation>%1 would become %2</translation>
    </message>
    <message>
        <source>%1 个值不能转换为 %2，%3（例如 %4）</source>
        <translation>%1 values cannot be converted to %2 and %3 (for example %4)</translation>
    </message>
    <message>
        <source>STRICT 表将拒绝修改</source>
        <translation>the STRICT table will refuse the change</translation>
    </message>
    <message>
        <source>将按原样保存</source>
        <translation>will be kept as they are</translation>
    </message>
    <message>
        <source>%1 个值转换后会改变（例如 %2）</source>
        <translation>%1 values will change when converted (for example %2)</translation>
    </message>
    <message>
        <source>%1；%2。</source>
        <translation>%1; %2.</translation>
    </message>
    <message>
        <source>%1。</source>
        <translation>%1.</translation>
    </message>
</context>
<context>
    <name>ValuePanel</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>应用时写为紧凑 JSON</source>
        <translation>Apply as compact JSON</translation>
    </message>
    <message>
        <source>选中：去掉空白后写回（成员顺序和数字不变）；不选：按文本框中的原样写回</source>
        <translation>Checked: written back without blanks (members and numbers as they are); unchecked: written as the text box holds it</translation>
    </message>
    <message>
        <source>布尔</source>
        <translation>Boolean</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>字符串</source>
        <translation>String</translation>
    </message>
    <message>
        <source>数组</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>Object</translation>
    </message>
    <message numerus="yes">
        <source>[%1 项]</source>
        <translation>
            <numerusform>[%1 item]</numerusform>
            <numerusform>[%1 items]</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{%1 个成员}</source>
        <translation>
            <numerusform>{%1 member}</numerusform>
            <numerusform>{%1 members}</numerusform>
        </translation>
    </message>
    <message>
        <source>（对象）</source>
        <translation>(object)</translation>
    </message>
    <message>
        <source>（数组）</source>
        <translation>(array)</translation>
    </message>
    <message>
        <source>整数</source>
        <translation>Integer</translation>
    </message>
    <message>
        <source>实数</source>
        <translation>Real</translation>
    </message>
    <message>
        <source>文本，%1</source>
        <translation>Text, %1</translation>
    </message>
    <message>
        <source>BLOB，%1</source>
        <translation>BLOB, %1</translation>
    </message>
    <message>
        <source>全部显示</source>
        <translation>Show All</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>把文本放入单元格 (Ctrl+Enter)；离开该行或按提交时写入数据库</source>
        <translation>Puts the text into the cell (Ctrl+Enter); it is written when the row is left or posted</translation>
    </message>
    <message>
        <source>设为 NULL</source>
        <translation>Set to NULL</translation>
    </message>
    <message>
        <source>载入文件…</source>
        <translation>Load File…</translation>
    </message>
    <message>
        <source>保存到文件…</source>
        <translation>Save to File…</translation>
    </message>
    <message>
        <source>没有当前单元格</source>
        <translation>No current cell</translation>
    </message>
    <message>
        <source>%1（第 %2 行）：%3</source>
        <translation>%1 (row %2): %3</translation>
    </message>
    <message>
        <source>GB18030 编码，修改后以 UTF-8 保存</source>
        <translation>GB18030 encoded; saved as UTF-8 when changed</translation>
    </message>
    <message>
        <source>含有不能读作文字的字节（显示为 �），修改后以 UTF-8 保存</source>
        <translation>Holds bytes that do not read as text (shown as �); saved as UTF-8 when changed</translation>
    </message>
    <message>
        <source>正在显示全部文本…%1%</source>
        <translation>Showing the whole text… %1%</translation>
    </message>
    <message>
        <source>只显示了前 %1（共 %2）；编辑前请先全部显示</source>
        <translation>Only the first %1 of %2 are shown; show all before editing</translation>
    </message>
    <message>
        <source>文本含有文本框不能原样保留的换行符，只能查看；修改请保存到文件，改好后载入</source>
        <translation>The text holds line breaks the text box cannot keep as they are, so it can only be viewed; to change it, save it to a file, edit it there and load it</translation>
    </message>
    <message>
        <source>十六进制只显示了前 %1（共 %2）</source>
        <translation>The hex view shows only the first %1 of %2</translation>
    </message>
    <message>
        <source>，%1 图片 %2×%3 像素</source>
        <translation>, %1 picture %2×%3 pixels</translation>
    </message>
    <message>
        <source>图片有 %1×%2 像素，超过了显示的上限 %3 万像素；未显示</source>
        <translation>The picture has %1×%2 pixels, past the limit of %3 × 10,000 pixels shown; it is not shown</translation>
    </message>
    <message>
        <source>已修改，离开该行或按提交时写入数据库</source>
        <translation>Changed; written when the row is left or posted</translation>
    </message>
    <message>
        <source>载入文件到单元格</source>
        <translation>Load a File into the Cell</translation>
    </message>
    <message>
        <source>%1 不是普通文件，不能载入</source>
        <translation>%1 is not a regular file and cannot be loaded</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>Cannot read the file %1: %2</translation>
    </message>
    <message>
        <source>文件 %1 有 %2，超过了一个值的上限 %3</source>
        <translation>The file %1 has %2, past the limit of one value, %3</translation>
    </message>
    <message>
        <source>文件 %1 超过了一个值的上限 %2</source>
        <translation>The file %1 is past the limit of one value, %2</translation>
    </message>
    <message>
        <source>保存值到文件</source>
        <translation>Save the Value to a File</translation>
    </message>
    <message>
        <source>文件(*.%1)|*.%1</source>
        <translation>Files(*.%1)|*.%1</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>ValueSlices</name>
    <message>
        <source>SQLite library lacks incremental blob I/O</source>
        <translation>SQLite library lacks incremental blob I/O</translation>
    </message>
    <message>
        <source>写入的值长度为 %1 字节，而不是 %2 字节，已撤销</source>
        <translation>The value written is %1 bytes long instead of %2; it was undone</translation>
    </message>
</context>
<context>
    <name>ValueText</name>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1 字节（%2）</source>
        <translation>%1 bytes (%2)</translation>
    </message>
</context>
<context>
    <name>ViewCopy</name>
    <message>
        <source>视图的列在读取时已改变</source>
        <translation>The columns of the view changed while it was read</translation>
    </message>
</context>
</TS>
