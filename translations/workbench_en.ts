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
</context>
<context>
    <name>ColumnCommands</name>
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
        <source>SQLCipher 版本</source>
        <translation>SQLCipher version</translation>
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
        <source>密钥派生迭代次数</source>
        <translation>Key derivation iterations</translation>
    </message>
    <message>
        <source>HMAC 算法</source>
        <translation>HMAC algorithm</translation>
    </message>
    <message>
        <source>密钥派生算法</source>
        <translation>Key derivation</translation>
    </message>
    <message>
        <source>%1 未能执行完：%2</source>
        <translation>%1 could not run to its end: %2</translation>
    </message>
    <message>
        <source>没有返回结果</source>
        <translation>it returned no result</translation>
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
        <translation>Table data as JSON…</translation>
    </message>
    <message>
        <source>查询结果为 JSON…</source>
        <translation>Query result as JSON…</translation>
    </message>
    <message>
        <source>导出为 JSON…</source>
        <translation>Export as JSON…</translation>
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
        <source>该文件是加密的数据库，需要密码才能打开。请用 文件 / 打开数据库 并输入密码。</source>
        <translation>The file is an encrypted database and opens only with its password. Use File / Open Database and enter the password.</translation>
    </message>
    <message>
        <source>无法打开该文件：密码错误，或者该文件不是数据库，或者它的加密设置不是 SQLCipher 4、3、2、1 的默认设置。如果知道它的加密设置，请用 文件 / 以加密设置打开… 打开。</source>
        <translation>The file cannot be opened: the password is wrong, or the file is not a database, or its cipher settings are not the defaults of SQLCipher 4, 3, 2 or 1. If you know its cipher settings, open it with File / Open with Cipher Settings….</translation>
    </message>
    <message>
        <source>该文件不是数据库：它既不是 SQLite 数据库，也不像加密的数据库。</source>
        <translation>The file is not a database: it is neither an SQLite database nor looks like an encrypted one.</translation>
    </message>
    <message>
        <source>该文件是未加密的 SQLite 数据库，不需要密码；已按未加密的数据库打开。</source>
        <translation>The file is an unencrypted SQLite database and needs no password; it was opened unencrypted.</translation>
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
    <message>
        <source>共 %1 行，全部绘制</source>
        <translation>%1 rows, all drawn</translation>
    </message>
    <message>
        <source>；%1 个值为 NULL 或不是数字，未绘制</source>
        <translation>; %1 values are NULL or not numbers and are not drawn</translation>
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
    <name>QueryTab</name>
    <message>
        <source>（第 %1 行开始的事务已回滚，此前已提交的更改保留）</source>
        <translation> (the transaction begun on line %1 was rolled back; the changes committed before it stay)</translation>
    </message>
    <message>
        <source>（第 %1 行开始的事务已回滚，没有保留任何更改）</source>
        <translation> (the transaction begun on line %1 was rolled back; no change was kept)</translation>
    </message>
    <message>
        <source>（没有保留任何更改）</source>
        <translation> (no change was kept)</translation>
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
    <message>
        <source>[%1 项]</source>
        <translation>[%1 items]</translation>
    </message>
    <message>
        <source>{%1 个成员}</source>
        <translation>{%1 members}</translation>
    </message>
    <message>
        <source>（对象）</source>
        <translation>(object)</translation>
    </message>
    <message>
        <source>（数组）</source>
        <translation>(array)</translation>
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
</TS>
